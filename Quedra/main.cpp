// The quedra executable. Launch modes are dispatched by the shell once it exists.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "FAIL: the menu-bar application is not available in this build\n");
  return 1;
}
