# Feature preloading: model files of platform features downloaded from the shipped feature store
# into the user's cache, throttled and verified by SHA-256.
list(APPEND TORV_ARPLATFORM_SOURCES
  preload/sha256.cpp preload/feature_store.cpp preload/feature_preloader.cpp preload/feature_preload_manager.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES preload/sha256_test.cpp preload/feature_preloader_test.cpp)
