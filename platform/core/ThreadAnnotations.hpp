// Thread-safety annotations. clang checks them with -Wthread-safety; g++ ignores them.
#pragma once

#if defined(__clang__)
#define QUEDRA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUEDRA_THREAD_ANNOTATION(x)
#endif

#define QUEDRA_CAPABILITY(x) QUEDRA_THREAD_ANNOTATION(capability(x))
#define QUEDRA_SCOPED_CAPABILITY QUEDRA_THREAD_ANNOTATION(scoped_lockable)
#define QUEDRA_GUARDED_BY(x) QUEDRA_THREAD_ANNOTATION(guarded_by(x))
#define QUEDRA_PT_GUARDED_BY(x) QUEDRA_THREAD_ANNOTATION(pt_guarded_by(x))
#define QUEDRA_REQUIRES(...) QUEDRA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QUEDRA_EXCLUDES(...) QUEDRA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QUEDRA_ACQUIRE(...) QUEDRA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QUEDRA_RELEASE(...) QUEDRA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QUEDRA_REQUIRES_SHARED(...) QUEDRA_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define QUEDRA_ACQUIRE_SHARED(...) QUEDRA_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define QUEDRA_RELEASE_SHARED(...) QUEDRA_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// For the rare function whose locking the analysis cannot follow (a lock chosen at run time
// and held past the function's end); say why beside each use.
#define QUEDRA_NO_THREAD_SAFETY_ANALYSIS QUEDRA_THREAD_ANNOTATION(no_thread_safety_analysis)
