#include "cloud/cliente_nuvem.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/erros.h"

namespace borvan {

const char* const TOKEN_BORVAN =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9"
    ".eyJzdWIiOiJCb3J2YW5TZXJ2aWNlIiwiaXNzIjoiYm9ydmFuc2lzdGVtYXMuYnIiLCJhdWQiOlsicXVlbmRhIiwibHVtaW8iXSwiaWF0IjoxNzA0MDY3MjAwfQ"
    ".I3k-ToV862wCbWjAZer8mvyAvpq9zevpUt6ZBSKxDGU";

bool EhProgramador(TAmbiente& AAmbiente) {
  return AAmbiente.ArquivoExiste(AAmbiente.CaminhoAoLadoDoExecutavel("Eh.Programador"));
}

namespace {

struct TEnderecos {
  const char* Nome;
  const char* Producao;
  const char* Desenvolvimento;
};

const TEnderecos& Enderecos(TNuvem ANuvem) {
  static const TEnderecos QUENDA{"Quenda", "https://api.quenda.com.br/api/", "http://localhost:8090/api/"};
  static const TEnderecos LUMIO{"Lumio", "https://api.lumio.com.br/api/", "http://localhost:8091/api/"};
  return ANuvem == TNuvem::Quenda ? QUENDA : LUMIO;
}

}  // namespace

const char* NomeNuvem(TNuvem ANuvem) { return Enderecos(ANuvem).Nome; }
const char* UrlProducao(TNuvem ANuvem) { return Enderecos(ANuvem).Producao; }
const char* UrlDesenvolvimento(TNuvem ANuvem) { return Enderecos(ANuvem).Desenvolvimento; }

TClienteNuvem::TClienteNuvem(const TAcessoNuvem& AAcesso, TNuvem ANuvem)
    : FUrlBase(EhProgramador(AAcesso.Ambiente) ? UrlDesenvolvimento(ANuvem) : UrlProducao(ANuvem)),
      FHttp(AAcesso.Http.Criar()) {}

std::string TClienteNuvem::Consultar(const std::string& ARecurso, const std::string& AEmpresaId) {
  return Executar("GET", FUrlBase + ARecurso + CodificarSegmento(AEmpresaId), std::nullopt).Corpo;
}

int TClienteNuvem::MaxCodigoAtualizacao(const std::string& ARecurso, const std::string& AEmpresaId) {
  return LerMaxCodigoAtualizacao(Consultar(ARecurso, AEmpresaId));
}

void TClienteNuvem::Enviar(const std::string& ARecurso, const TJsonEscritor& AJson) {
  Executar("POST", FUrlBase + ARecurso, AJson.Conteudo());
}

void TClienteNuvem::Enviar(const std::string& ARecurso, std::string AJson) {
  Executar("POST", FUrlBase + ARecurso, std::move(AJson));
}

TRespostaHttp TClienteNuvem::Executar(const char* AMetodo, std::string AUrl, std::optional<std::string> ACorpo) {
  TRequisicaoHttp requisicao;
  requisicao.Metodo = AMetodo;
  requisicao.Url = std::move(AUrl);
  requisicao.TempoLimiteMs = TEMPO_LIMITE_MS;
  requisicao.Cabecalhos.emplace_back("Authorization", std::string("Bearer ") + TOKEN_BORVAN);
  if (ACorpo) {
    requisicao.Corpo = std::move(*ACorpo);
    requisicao.Cabecalhos.emplace_back("Content-Type", "application/json");
  }
  TRespostaHttp resposta = FHttp->Executar(requisicao);
  if (resposta.Codigo >= 500) {
    const std::string linha = std::to_string(resposta.Codigo) + " " + resposta.Motivo;
    throw ENuvem(resposta.Versao.empty() ? linha : resposta.Versao + " " + linha);
  }
  // An HTTP error carries no text of its own: the body is the message.
  if (resposta.Codigo >= 400) throw ENuvem(resposta.Corpo);
  return resposta;
}

int LerMaxCodigoAtualizacao(const std::string& ACorpo) {
  constexpr int INVALIDO = -1;
  size_t inicio = 0;
  bool negativo = false;
  if (!ACorpo.empty() && (ACorpo[0] == '+' || ACorpo[0] == '-')) {
    negativo = ACorpo[0] == '-';
    inicio = 1;
  }
  if (inicio == ACorpo.size()) return INVALIDO;
  for (size_t i = inicio; i < ACorpo.size(); ++i)
    if (ACorpo[i] < '0' || ACorpo[i] > '9') return INVALIDO;

  // Magnitude first, so that "-2147483648" fits and leading zeros are fine.
  uint64_t magnitude = 0;
  const char* fim = ACorpo.data() + ACorpo.size();
  auto [pos, erro] = std::from_chars(ACorpo.data() + inicio, fim, magnitude);
  if (erro != std::errc() || pos != fim) return INVALIDO;
  const uint64_t limite = negativo ? uint64_t{1} << 31 : uint64_t{std::numeric_limits<int32_t>::max()};
  if (magnitude > limite) return INVALIDO;
  return negativo ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
}

std::string CodificarSegmento(const std::string& AValor) {
  static const char* const HEX = "0123456789ABCDEF";
  std::string resultado;
  resultado.reserve(AValor.size());
  for (unsigned char c : AValor) {
    bool livre = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (livre) {
      resultado += static_cast<char>(c);
    } else {
      resultado += '%';
      resultado += HEX[c >> 4];
      resultado += HEX[c & 0x0F];
    }
  }
  return resultado;
}

}  // namespace borvan
