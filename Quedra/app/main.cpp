// The quedra executable: the application delegate takes every decision once the event
// loop runs. Help, the version and unknown options are answered first, and without an X
// server the application stops next, both before any file is touched.
#include <iostream>
#include <string>
#include <vector>

#include "Quedra/app/AppDelegate.hpp"
#include "Quedra/app/CommandLine.hpp"
#include "Quedra/app/DisplayRequirement.hpp"
#include "Quedra/system/ModelConverter.hpp"
#include "Quedra/ui/Application.hpp"

int main(int argc, char** argv) {
  if (const auto status =
          quedra::command_line::answer(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr))
    return *status;
  if (!quedra::DisplayRequirement::apply(argc, argv)) return 1;
  quedra::ModelConverter::useForThisExecutable();
  quedra::ModelConverter::removeStaleStaging();
  quedra::Application application(argc, argv);
  quedra::AppDelegate delegate;
  return application.run(delegate);
}
