// The application delegate the test binary launches with, as the quedra executable does:
// its installed main menu and its reopen are the self-test's to examine.
#pragma once

namespace quedra::selftest {

class ApplicationShell;

ApplicationShell& testShell();

}  // namespace quedra::selftest
