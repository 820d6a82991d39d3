# MOJ_SANITIZE: every target built and linked with AddressSanitizer and UndefinedBehaviorSanitizer.
# No recovery, so any report ends the process and fails its test (scripts/test_sanitized.sh).
option(MOJ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(MOJ_SANITIZE)
  set(MOJ_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${MOJ_SANITIZE_FLAGS})
  add_link_options(${MOJ_SANITIZE_FLAGS})
endif()
