#include "service/envios_parados.h"

#include <algorithm>
#include <exception>

#include "support/texto.h"

namespace borvan {
namespace {

std::string DataHora(const TDataHora& AMomento) {
  return FormatarPartes("%02d/%02d/%04d", AMomento.Dia, AMomento.Mes, AMomento.Ano) + " " + TextoHora(AMomento);
}

// "1 h 12 min", "12 min 5 s", "40 s".
std::string Duracao(int64_t ASegundos) {
  if (ASegundos < 0) ASegundos = 0;
  const int64_t horas = ASegundos / 3600, minutos = ASegundos / 60 % 60, segundos = ASegundos % 60;
  if (horas > 0) return std::to_string(horas) + " h " + std::to_string(minutos) + " min";
  if (minutos > 0) return std::to_string(minutos) + " min " + std::to_string(segundos) + " s";
  return std::to_string(segundos) + " s";
}

std::string Onde(TNuvem ANuvem, const std::string& AEmpresaId, const TEntidade& AEntidade) {
  return std::string("nuvem ") + NomeNuvem(ANuvem) + ", empresa " + AEmpresaId + ", " + AEntidade.Nome;
}

std::vector<std::string> Campos(const std::string& ALinha) {
  std::vector<std::string> campos;
  size_t inicio = 0;
  for (size_t fim; (fim = ALinha.find('\t', inicio)) != std::string::npos; inicio = fim + 1)
    campos.push_back(ALinha.substr(inicio, fim - inicio));
  campos.push_back(ALinha.substr(inicio));
  return campos;
}

}  // namespace

void TEnviosParados::Falhou(TNuvem ANuvem, const TEmpresa& AEmpresa, const TEntidade& AEntidade,
                            const std::string& AErro, const TDataHora& AAgora) {
  TFalhas& falhas = FFalhas[{ANuvem, AEmpresa.LocalId, AEmpresa.Id}];
  // Past a stall the pass stays stalled wherever it fails; before it, a
  // failure at another entity starts the count again.
  if (falhas.Entidade != &AEntidade && !falhas.Avisado) {
    falhas.Ciclos = 0;
    falhas.Desde = AAgora;
  }
  falhas.Entidade = &AEntidade;
  ++falhas.Ciclos;
  falhas.Erro = ResumoUmaLinha(AErro, 500);
  if (falhas.Ciclos >= CICLOS_PARADO && !falhas.Avisado) {
    falhas.Avisado = true;
    FAmbiente.RegistrarEventoSistema(
        "BorvanService",
        "Envio parado: " + Onde(ANuvem, AEmpresa.Id, AEntidade) + ": " + std::to_string(falhas.Ciclos) +
            " ciclos seguidos com erro desde " + DataHora(falhas.Desde) + ". Último erro: " + falhas.Erro,
        TTipoEvento::Aviso);
  }
  if (falhas.Avisado) Gravar();
}

void TEnviosParados::Concluiu(TNuvem ANuvem, const TEmpresa& AEmpresa, const TDataHora& AAgora) {
  const auto falhas = FFalhas.find({ANuvem, AEmpresa.LocalId, AEmpresa.Id});
  if (falhas == FFalhas.end()) return;
  const bool avisado = falhas->second.Avisado;
  if (avisado) {
    FAmbiente.RegistrarEventoSistema("BorvanService",
                                     "Envio retomado: " + Onde(ANuvem, AEmpresa.Id, *falhas->second.Entidade) +
                                         ": parado desde " + DataHora(falhas->second.Desde) + " (" +
                                         Duracao(SegundosDe(AAgora) - SegundosDe(falhas->second.Desde)) + ").",
                                     TTipoEvento::Informacao);
  }
  FFalhas.erase(falhas);
  if (avisado) Gravar();
}

std::string TEnviosParados::TextoStatus() const {
  int parados = 0;
  const std::pair<const TChave, TFalhas>* antigo = nullptr;
  for (const auto& par : FFalhas) {
    if (!par.second.Avisado) continue;
    ++parados;
    if (antigo == nullptr || par.second.Desde < antigo->second.Desde) antigo = &par;
  }
  if (parados == 0) return "";
  const auto& [nuvem, empresa, id] = antigo->first;
  std::string entidade = antigo->second.Entidade->Nome;
  entidade[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(entidade[0])));
  const std::string onde = std::string(NomeNuvem(nuvem)) + " " + entidade + " empresa " + id;
  const std::string hora = TextoHora(antigo->second.Desde).substr(0, 5);
  if (parados == 1) return "; 1 envio parado, desde " + hora + " (" + onde + ")";
  return "; " + std::to_string(parados) + " envios parados, o mais antigo desde " + hora + " (" + onde + ")";
}

void TEnviosParados::Gravar() {
  std::string texto;
  for (const auto& [chave, falhas] : FFalhas) {
    if (!falhas.Avisado) continue;
    const auto& [nuvem, empresa, id] = chave;
    texto += std::string(NomeNuvem(nuvem)) + '\t' + std::to_string(empresa) + '\t' + ResumoUmaLinha(id) + '\t' +
             falhas.Entidade->Tabela + '\t' + DataHora(falhas.Desde) + '\t' + std::to_string(falhas.Ciclos) +
             '\t' + falhas.Erro + '\n';
  }
  const std::string arquivo = FAmbiente.CaminhoAoLadoDoExecutavel(ARQUIVO_ENVIOS_PARADOS);
  try {
    if (!texto.empty()) {
      FAmbiente.SubstituirArquivo(arquivo, texto);
    } else if (FAmbiente.ArquivoExiste(arquivo)) {
      FAmbiente.ExcluirArquivo(arquivo);
    }
  } catch (const std::exception&) {
    // Only /STATUS's hint is lost; the next change writes it again.
  }
}

std::vector<TEnvioParado> LerEnviosParados(TAmbiente& AAmbiente) {
  std::vector<TEnvioParado> parados;
  std::optional<std::string> texto;
  try {
    texto = AAmbiente.LerArquivo(AAmbiente.CaminhoAoLadoDoExecutavel(ARQUIVO_ENVIOS_PARADOS));
  } catch (const std::exception&) {
    return parados;  // a hint, not a reading: without it /STATUS shows no error
  }
  if (!texto) return parados;
  size_t inicio = 0;
  for (size_t fim; (fim = texto->find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
    const std::vector<std::string> campos = Campos(texto->substr(inicio, fim - inicio));
    if (campos.size() != 7) continue;
    TEnvioParado parado;
    parado.Nuvem = campos[0];
    parado.EmpresaId = campos[2];
    parado.Tabela = campos[3];
    parado.Desde = campos[4];
    parado.Erro = campos[6];
    try {
      parado.Empresa = std::stoi(campos[1]);
      parado.Ciclos = std::stoi(campos[5]);
    } catch (const std::exception&) {
      continue;
    }
    parados.push_back(std::move(parado));
  }
  return parados;
}

}  // namespace borvan
