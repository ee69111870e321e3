// Whether the tests run under Wine, for the few checks of things Wine does not do as Windows does
// (each skip says which).
#pragma once

namespace apoio {

bool sob_wine();

}  // namespace apoio
