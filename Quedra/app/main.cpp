// The quedra executable: the application delegate takes every decision once the event
// loop runs. Without an X server it stops first, before any file is touched.
#include "Quedra/app/AppDelegate.hpp"
#include "Quedra/app/DisplayRequirement.hpp"
#include "Quedra/system/ModelConverter.hpp"
#include "Quedra/ui/Application.hpp"

int main(int argc, char** argv) {
  if (!quedra::DisplayRequirement::apply(argc, argv)) return 1;
  quedra::ModelConverter::useForThisExecutable();
  quedra::ModelConverter::removeStaleStaging();
  quedra::Application application(argc, argv);
  quedra::AppDelegate delegate;
  return application.run(delegate);
}
