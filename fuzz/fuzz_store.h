// A real key-value store in a scratch folder of its own, for the targets that decode stored
// values. It lives for the whole fuzzing run.
#pragma once
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "host/store/key_value_store.h"

namespace korv::fuzz {

inline KeyValueStore& scratchStore(const char* name) {
  static ScratchDir dir(name);
  static std::unique_ptr<KeyValueStore> store = KeyValueStore::open(dir.path);
  if (!store) std::abort();
  return *store;
}

}  // namespace korv::fuzz
