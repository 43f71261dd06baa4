#include "support/log.h"


namespace borvan {

namespace {

constexpr const char* NomeLog = "BorvanService.log";
constexpr const char* ExtensaoArquivoMorto = "old";
constexpr int64_t LimiteRotacao = 2097152;  // 2 MiB

}  // namespace

std::string TLog::GetFullFileName() const { return FAmbiente.CaminhoAoLadoDoExecutavel(NomeLog); }

void TLog::Info(const std::string& ATexto) { Escrever("INFO", ATexto); }
void TLog::Warn(const std::string& ATexto) { Escrever("WARN", ATexto); }
void TLog::Error(const std::string& ATexto) { Escrever("ERROR", ATexto); }

void TLog::Escrever(const char* ANivel, const std::string& ATexto) {
  std::string linha = TextoHora(FAmbiente.Agora());
  linha.reserve(ATexto.size() + 32);
  linha.append(" - ").append(ANivel).append(": ").append(ATexto).append("\r\n");
  FAmbiente.AcrescentarExclusivo(GetFullFileName(), linha);
}

void RotacionarLog(TAmbiente& AAmbiente, const TLog& ALog) {
  const std::string caminho = ALog.GetFullFileName();
  // Not found (or not reachable) means nothing to archive; the next write
  // reports a directory that is really unusable.
  const auto tamanho = AAmbiente.TamanhoArquivo(caminho);
  if (!tamanho || *tamanho < LimiteRotacao) return;

  // The live log's name with its extension replaced.
  const std::string arquivoMorto = caminho.substr(0, caminho.rfind('.') + 1) + ExtensaoArquivoMorto;
  AAmbiente.CopiarArquivo(caminho, arquivoMorto);
  AAmbiente.ExcluirArquivo(caminho);
}

}  // namespace borvan
