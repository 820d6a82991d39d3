# MOJ_SANITIZE: every target built and linked with AddressSanitizer and UndefinedBehaviorSanitizer.
# No recovery, so any report ends the process and fails its test (scripts/test_sanitized.sh).
option(MOJ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# MOJ_SANITIZE_THREAD: the same with ThreadSanitizer, for the engine's worker threads; it cannot
# be combined with the other two.
option(MOJ_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(MOJ_SANITIZE AND MOJ_SANITIZE_THREAD)
  message(FATAL_ERROR "MOJ_SANITIZE and MOJ_SANITIZE_THREAD exclude each other")
endif()
if(MOJ_SANITIZE)
  set(MOJ_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${MOJ_SANITIZE_FLAGS})
  add_link_options(${MOJ_SANITIZE_FLAGS})
endif()
if(MOJ_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
