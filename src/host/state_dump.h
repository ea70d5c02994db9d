// StateDump: named providers that each write one part of the program's state as JSON, for
// the headless runner's `dump`. Systems register when they come up.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korv {

class StateDump {
 public:
  using Provider = std::function<void(nlohmann::json& root)>;
  void add(Provider fn) { providers_.push_back(std::move(fn)); }
  nlohmann::json build() const {
    nlohmann::json root = nlohmann::json::object();
    for (auto& p : providers_) p(root);
    return root;
  }

 private:
  std::vector<Provider> providers_;
};

}  // namespace korv
