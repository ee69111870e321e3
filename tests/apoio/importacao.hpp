// A test's stand-in for a function this test executable imports from a system library: the entry
// of the executable's import table is pointed at the stand-in while the object lives, so the
// program's own code, unchanged, calls it (and the stand-in may call the original). Windows only.
#pragma once
#ifdef _WIN32

namespace apoio {

class TrocaDeImportacao {
 public:
  // Throws std::runtime_error when the executable does not import `funcao` from `biblioteca`.
  TrocaDeImportacao(const char* biblioteca, const char* funcao, void* substituta);
  ~TrocaDeImportacao();
  TrocaDeImportacao(const TrocaDeImportacao&) = delete;
  TrocaDeImportacao& operator=(const TrocaDeImportacao&) = delete;
  void* original() const { return original_; }

 private:
  void** entrada_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace apoio
#endif
