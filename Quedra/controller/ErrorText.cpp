/*
 * Rethrows the stored exception to recover its type; a null pointer gets the fixed sentence too.
 */
#include "Quedra/controller/ErrorText.hpp"

namespace quedra {

std::string errorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return thrown.what();
  } catch (...) {
  }
  return "An unknown error occurred.";
}

}  // namespace quedra
