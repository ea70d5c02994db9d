// The values the game reads back from the store: the master volume, the telemetry switch and
// the callsign, as a damaged or hand-edited store may hold them.
#include <charconv>
#include <cmath>

#include "fuzz_check.h"
#include "fuzz_store.h"
#include "game/audio/sound.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korv;
  const std::string text(reinterpret_cast<const char*>(data), size);
  KeyValueStore& store = fuzz::scratchStore("stored-values");
  // The same bytes go under all three keys, so each reader below meets every input.
  for (const char* key : {kMasterVolumeKey, TELEMETRY_KEYS.enabled, TELEMETRY_KEYS.friendlyName})
    store.set(key, text);
  fuzz::check(store.get(kMasterVolumeKey) == text, "the store changed a value");

  const float volume = loadMasterVolume(&store);
  // Whatever text is stored, the loaded volume must be finite and within 0 to 1; saving it and
  // loading again must then give exactly the same float.
  fuzz::check(std::isfinite(volume) && volume >= 0 && volume <= 1, "a volume out of range");
  saveMasterVolume(&store, volume);
  fuzz::check(loadMasterVolume(&store) == volume, "a saved volume reads back different");

  HostServices host;
  host.store = &store;
  // A fixed clock of 0, so nothing read here varies between runs of one input.
  TelemetryClient client(host, [] { return int64_t{0}; });
  const bool enabled = client.isTelemetryEnabled();
  // Only the exact texts "0" and "false" switch telemetry off; anything else, the empty text
  // included, reads as on.
  fuzz::check(enabled == (text != "0" && text != "false"), "the switch reads wrong");

  const std::string callsign = client.getCallsign();
  fuzz::check(callsign.size() <= kCallsignMaxChars, "a callsign too long", callsign);
  for (char c : callsign) fuzz::check(c >= 32 && c <= 126, "a callsign unprintable", callsign);
  // Reading the callsign stores its cleaned form back, so the store must hold exactly what
  // getCallsign returned.
  fuzz::check(store.get(TELEMETRY_KEYS.friendlyName) == callsign, "the clean callsign not kept");
  return 0;
}
