// The quedra executable: the application delegate takes every decision once the event
// loop runs.
#include "Quedra/app/AppDelegate.hpp"
#include "Quedra/ui/Application.hpp"

int main(int argc, char** argv) {
  quedra::Application application(argc, argv);
  quedra::AppDelegate delegate;
  return application.run(delegate);
}
