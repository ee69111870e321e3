// The user's words for a failure: the screen shows them, the diary keeps the full text (which adds
// a library's own words and the failure's type).
#pragma once
#include <string>

namespace plataforma {

// A failure that carries the user's words apart from its what().
class ComMotivo {
 public:
  virtual ~ComMotivo() = default;
  virtual const std::string& motivo() const = 0;
};

// For the failure being handled (inside a catch handler): an HTTP failure's or a ComMotivo's
// reason; a data, memory or system failure in Portuguese; otherwise its text. Never a type name.
std::string motivo_atual();

}  // namespace plataforma
