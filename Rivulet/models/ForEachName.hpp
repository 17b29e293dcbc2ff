// RIVULET_FOR_EACH_NAME(macro, scope, a, b, c) expands to `macro(scope, a); macro(scope, b);
// macro(scope, c)`, the caller's semicolon ending the last, so that a table of constants taken
// name by name from one namespace is one declaration. Up to 64 names: each name takes one of
// the rescans that RIVULET_NAME_RESCAN stacks up.
#pragma once

#define RIVULET_FOR_EACH_NAME(macro, scope, ...) \
  __VA_OPT__(RIVULET_NAME_RESCAN(RIVULET_NAME_STEP(macro, scope, __VA_ARGS__)))

#define RIVULET_NAME_STEP(macro, scope, first, ...) \
  macro(scope, first) __VA_OPT__(; RIVULET_NAME_AGAIN RIVULET_NAME_PARENS(macro, scope, __VA_ARGS__))
// The step names itself only through a macro that the next rescan expands, never within its own
// expansion, where the preprocessor would leave it as it is.
#define RIVULET_NAME_PARENS ()
#define RIVULET_NAME_AGAIN() RIVULET_NAME_STEP

#define RIVULET_NAME_RESCAN(...) \
  RIVULET_NAME_RESCAN16(RIVULET_NAME_RESCAN16(RIVULET_NAME_RESCAN16(RIVULET_NAME_RESCAN16(__VA_ARGS__))))
#define RIVULET_NAME_RESCAN16(...) \
  RIVULET_NAME_RESCAN4(RIVULET_NAME_RESCAN4(RIVULET_NAME_RESCAN4(RIVULET_NAME_RESCAN4(__VA_ARGS__))))
#define RIVULET_NAME_RESCAN4(...) \
  RIVULET_NAME_RESCAN1(RIVULET_NAME_RESCAN1(RIVULET_NAME_RESCAN1(RIVULET_NAME_RESCAN1(__VA_ARGS__))))
#define RIVULET_NAME_RESCAN1(...) __VA_ARGS__
