// Annotations for clang's thread-safety analysis (-Wthread-safety). They name
// the lock a member or a function depends on, so the compiler proves every use
// takes it; other compilers see nothing. Configure with KELVA_THREAD_SAFETY=ON
// in a clang build to turn the analysis on.
#pragma once

#if defined(__clang__)
#define KELVA_TSA_ATTRIBUTE(x) __attribute__((x))
#else
#define KELVA_TSA_ATTRIBUTE(x)
#endif

// A type whose objects are locks.
#define KELVA_CAPABILITY(name) KELVA_TSA_ATTRIBUTE(capability(name))
// A type whose objects hold a lock for their lifetime.
#define KELVA_SCOPED_CAPABILITY KELVA_TSA_ATTRIBUTE(scoped_lockable)
// A member read and written only with the lock held.
#define KELVA_GUARDED_BY(x) KELVA_TSA_ATTRIBUTE(guarded_by(x))
// A pointer member whose target is used only with the lock held.
#define KELVA_PT_GUARDED_BY(x) KELVA_TSA_ATTRIBUTE(pt_guarded_by(x))
// The caller holds the lock.
#define KELVA_REQUIRES(...) KELVA_TSA_ATTRIBUTE(requires_capability(__VA_ARGS__))
// Takes the lock and returns with it held.
#define KELVA_ACQUIRE(...) KELVA_TSA_ATTRIBUTE(acquire_capability(__VA_ARGS__))
// Lets go of a lock the caller held.
#define KELVA_RELEASE(...) KELVA_TSA_ATTRIBUTE(release_capability(__VA_ARGS__))
// Holds the lock afterwards exactly when it returned the given value.
#define KELVA_TRY_ACQUIRE(...) KELVA_TSA_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// Returns the named lock, so a lock taken through it is that lock.
#define KELVA_RETURN_CAPABILITY(x) KELVA_TSA_ATTRIBUTE(lock_returned(x))
// The caller must not hold the lock.
#define KELVA_EXCLUDES(...) KELVA_TSA_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// A function the analysis cannot follow (a lock handed between functions);
// its comment says why it is safe.
#define KELVA_NO_THREAD_SAFETY_ANALYSIS KELVA_TSA_ATTRIBUTE(no_thread_safety_analysis)
