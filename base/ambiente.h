// The environment seam: what the service needs of the operating system
// besides the database and HTTP. Where the executable lives, who the
// machine is, what time it is, the system event log, letter case, and
// the few file operations of the log, the connection definitions and the
// developer marker. main picks the real one of the platform (platform/);
// tests pass a wrapper that fakes part of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/data_hora.h"

namespace borvan {

// The kind of an entry in the system event log.
enum class TTipoEvento { Erro, Aviso, Informacao };

// Paths are UTF-8 text; each platform converts them for its system calls.
class TAmbiente {
 public:
  virtual ~TAmbiente() = default;

  // Absolute path of the running executable, symbolic links followed.
  virtual std::string CaminhoExecutavel() = 0;
  // Directory of the running executable, without a trailing separator.
  // Every file the service reads or writes lives there.
  virtual std::string DiretorioExecutavel() = 0;
  // The platform's path separator ('/' or '\\').
  virtual char Separador() const = 0;
  // ANome inside the executable's directory.
  std::string CaminhoAoLadoDoExecutavel(const std::string& ANome) {
    return DiretorioExecutavel() + Separador() + ANome;
  }

  // The file version of the running executable (major, minor, release,
  // build); nullopt when it carries none.
  virtual std::optional<std::array<uint16_t, 4>> VersaoExecutavel() = 0;

  // The machine name: at most 15 characters.
  virtual std::string NomeComputador() = 0;
  // The first non-loopback IPv4 address of the machine, dotted decimal;
  // empty when there is none.
  virtual std::string IPLocal() = 0;

  // Local date and time of the process.
  virtual TDataHora Agora() = 0;

  // One entry of kind ATipo in the system event log under the source
  // AOrigem. Never throws: there is nowhere left to report a failure to.
  virtual void RegistrarEventoSistema(const std::string& AOrigem, const std::string& AMensagem,
                                      TTipoEvento ATipo) = 0;

  // Lower-casing of UTF-8 text by the platform's linguistic rules, letters
  // beyond ASCII included, whatever the process locale.
  virtual std::string Minusculas(const std::string& ATexto) = 0;

  // Appends ADados to ACaminho (created when absent) while holding it
  // exclusively: when another process holds it, nothing is written. Throws
  // EBorvanErro naming the file and the system's reason.
  virtual void AcrescentarExclusivo(const std::string& ACaminho, std::string_view ADados) = 0;
  // Whether ACaminho could be appended to, found without writing to it:
  // an existing file is opened for appending and closed untouched; for an
  // absent one, its directory must let a file be created there. Creates,
  // writes and locks nothing. Throws EBorvanErro naming the file and the
  // system's reason when it could not be appended to.
  virtual void TestarAcrescimo(const std::string& ACaminho) = 0;
  // The size in bytes; nullopt when the file is not there (or cannot be
  // reached).
  virtual std::optional<int64_t> TamanhoArquivo(const std::string& ACaminho) = 0;
  // Copies AOrigem over ADestino. Throws EBorvanErro naming both.
  virtual void CopiarArquivo(const std::string& AOrigem, const std::string& ADestino) = 0;
  // Throws EBorvanErro naming the file when it cannot be deleted.
  virtual void ExcluirArquivo(const std::string& ACaminho) = 0;
  // Whether something exists at ACaminho (any kind of file).
  virtual bool ArquivoExiste(const std::string& ACaminho) = 0;
  // The whole content; nullopt when the file is not there. Throws
  // EBorvanErro naming the file when it exists but cannot be read.
  virtual std::optional<std::string> LerArquivo(const std::string& ACaminho) = 0;
  // Replaces ACaminho's content with ADados at once (a file beside it,
  // then renamed over it): a reader sees the old content or the new, never
  // a part. Throws EBorvanErro naming the file and the system's reason.
  virtual void SubstituirArquivo(const std::string& ACaminho, std::string_view ADados) = 0;
};

// Forwards everything to another environment; tests derive from it and
// override only what they fake.
class TAmbienteWrapper : public TAmbiente {
 public:
  explicit TAmbienteWrapper(TAmbiente& AAlvo) : FAlvo(AAlvo) {}

  std::string CaminhoExecutavel() override { return FAlvo.CaminhoExecutavel(); }
  std::string DiretorioExecutavel() override { return FAlvo.DiretorioExecutavel(); }
  char Separador() const override { return FAlvo.Separador(); }
  std::optional<std::array<uint16_t, 4>> VersaoExecutavel() override { return FAlvo.VersaoExecutavel(); }
  std::string NomeComputador() override { return FAlvo.NomeComputador(); }
  std::string IPLocal() override { return FAlvo.IPLocal(); }
  TDataHora Agora() override { return FAlvo.Agora(); }
  void RegistrarEventoSistema(const std::string& AOrigem, const std::string& AMensagem,
                              TTipoEvento ATipo) override {
    FAlvo.RegistrarEventoSistema(AOrigem, AMensagem, ATipo);
  }
  std::string Minusculas(const std::string& ATexto) override { return FAlvo.Minusculas(ATexto); }
  void AcrescentarExclusivo(const std::string& ACaminho, std::string_view ADados) override {
    FAlvo.AcrescentarExclusivo(ACaminho, ADados);
  }
  void TestarAcrescimo(const std::string& ACaminho) override { FAlvo.TestarAcrescimo(ACaminho); }
  std::optional<int64_t> TamanhoArquivo(const std::string& ACaminho) override {
    return FAlvo.TamanhoArquivo(ACaminho);
  }
  void CopiarArquivo(const std::string& AOrigem, const std::string& ADestino) override {
    FAlvo.CopiarArquivo(AOrigem, ADestino);
  }
  void ExcluirArquivo(const std::string& ACaminho) override { FAlvo.ExcluirArquivo(ACaminho); }
  bool ArquivoExiste(const std::string& ACaminho) override { return FAlvo.ArquivoExiste(ACaminho); }
  std::optional<std::string> LerArquivo(const std::string& ACaminho) override {
    return FAlvo.LerArquivo(ACaminho);
  }
  void SubstituirArquivo(const std::string& ACaminho, std::string_view ADados) override {
    FAlvo.SubstituirArquivo(ACaminho, ADados);
  }

 private:
  TAmbiente& FAlvo;
};

}  // namespace borvan
