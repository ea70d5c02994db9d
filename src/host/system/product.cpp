// The running version, kept in this one file so that a build of another version (KORV_VERSION)
// recompiles only it.
#include "host/product.h"

#ifndef KORV_VERSION
#define KORV_VERSION "1.1.0"
#endif

namespace korv::product {

std::string_view version() {
  return KORV_VERSION;
}

}  // namespace korv::product
