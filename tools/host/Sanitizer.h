#pragma once

// VESSANE_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whose runtime has an allocator of
// its own, which reports memory that runs out itself, and starts threads through a pthread_create of
// its own: the tool's replacements of those stand aside there.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define VESSANE_ADDRESS_SANITIZER 1
 #endif
#endif

#if defined (__SANITIZE_ADDRESS__) && ! defined (VESSANE_ADDRESS_SANITIZER)
 #define VESSANE_ADDRESS_SANITIZER 1
#endif

#if ! defined (VESSANE_ADDRESS_SANITIZER)
 #define VESSANE_ADDRESS_SANITIZER 0
#endif
