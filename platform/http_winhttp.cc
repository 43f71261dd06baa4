// THttpCliente over WinHTTP: one session per client, so successive
// requests of one cloud client reuse its connections.
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/erros.h"
#include "platform/handle_windows.h"
#include "platform/http_comum.h"
#include "platform/plataforma.h"
#include "platform/texto_windows.h"

namespace borvan {
namespace {

struct TFecharInternet {
  void operator()(HINTERNET AHandle) const { ::WinHttpCloseHandle(AHandle); }
};
using TInternet = TPosse<HINTERNET, TFecharInternet>;

// WinHTTP's codes have no message text in the system, so the cause is told
// in our own words, with the code for whoever digs further.
std::string CausaWinHttp(DWORD ACodigo, const std::string& AServidor) {
  std::string causa;
  // Some WinHTTP implementations (wine's) pass the socket's own code on.
  switch (ACodigo) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: causa = "Timeout was reached"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case WSAHOST_NOT_FOUND: causa = "Could not resolve host: " + AServidor; break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED: causa = "Could not connect to server " + AServidor; break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED: causa = "Connection reset or closed by the server"; break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: causa = "Invalid response from the server"; break;
    case ERROR_WINHTTP_INVALID_URL: causa = "Invalid URL"; break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: causa = "Unsupported protocol"; break;
    case ERROR_WINHTTP_SECURE_FAILURE: causa = "TLS connection failed"; break;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: causa = "Server certificate expired or not yet valid"; break;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: causa = "Server certificate does not match " + AServidor; break;
    case ERROR_WINHTTP_SECURE_INVALID_CA: causa = "Server certificate not issued by a trusted authority"; break;
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED: causa = "Server certificate revocation could not be checked"; break;
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: causa = "Server certificate revoked"; break;
    case ERROR_WINHTTP_SECURE_INVALID_CERT: causa = "Invalid server certificate"; break;
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: causa = "Server certificate not valid for this use"; break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: causa = "TLS channel error"; break;
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: causa = "Server asks for a client certificate"; break;
    case ERROR_WINHTTP_LOGIN_FAILURE: causa = "Login to the proxy or server failed"; break;
    case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: causa = "Response headers too large"; break;
    case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR:
    case ERROR_WINHTTP_AUTODETECTION_FAILED:
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT: causa = "Proxy configuration could not be used"; break;
    case ERROR_WINHTTP_OPERATION_CANCELLED: causa = "Operation cancelled"; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: causa = "Out of memory"; break;
    default: causa = "WinHTTP failure"; break;
  }
  return causa + " (WinHTTP " + std::to_string(ACodigo) + ")";
}

[[noreturn]] void FalharTransporte(DWORD ACodigo, const std::string& AServidor) {
  throw FalhaTransporte(CausaWinHttp(ACodigo, AServidor));
}

// A text header of the answer; empty when it is absent.
std::wstring CabecalhoTexto(HINTERNET ARequisicao, DWORD AInformacao) {
  DWORD tamanho = 0;
  ::WinHttpQueryHeaders(ARequisicao, AInformacao, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &tamanho,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || tamanho == 0) return L"";
  std::wstring texto(tamanho / sizeof(wchar_t) + 1, L'\0');
  tamanho = static_cast<DWORD>(texto.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(ARequisicao, AInformacao, WINHTTP_HEADER_NAME_BY_INDEX, texto.data(), &tamanho,
                             WINHTTP_NO_HEADER_INDEX)) {
    return L"";
  }
  texto.resize(tamanho / sizeof(wchar_t));
  return texto;
}

// WinHTTP hands a header over widened byte by byte (as ISO-8859-1, the
// way HTTP reads header bytes); taken back to those bytes, a reason the
// cloud wrote in UTF-8 reads as it was sent, as it does through libcurl,
// instead of as "nÃ£o". Text that is not such a widening stays as it is.
std::string BytesDoCabecalho(const std::wstring& ATexto) {
  std::string bytes;
  bytes.reserve(ATexto.size());
  for (wchar_t caractere : ATexto) {
    if (static_cast<unsigned>(caractere) > 0xFF) return Utf8(ATexto);
    bytes += static_cast<char>(caractere);
  }
  return bytes;
}

// The parts of an absolute http or https URL.
struct TUrl {
  bool Segura = false;
  std::wstring Servidor;
  INTERNET_PORT Porta = 0;
  std::wstring Caminho;  // path and query
};

TUrl Decompor(const std::string& AUrl) {
  const std::wstring url = Utf16(AUrl);
  URL_COMPONENTS partes{};
  partes.dwStructSize = sizeof partes;
  partes.dwSchemeLength = static_cast<DWORD>(-1);
  partes.dwHostNameLength = static_cast<DWORD>(-1);
  partes.dwUrlPathLength = static_cast<DWORD>(-1);
  partes.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &partes))
    FalharTransporte(::GetLastError(), "");
  if (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS)
    FalharTransporte(ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "");
  TUrl resultado;
  resultado.Segura = partes.nScheme == INTERNET_SCHEME_HTTPS;
  resultado.Servidor.assign(partes.lpszHostName, partes.dwHostNameLength);
  resultado.Porta = partes.nPort;
  resultado.Caminho.assign(partes.lpszUrlPath, partes.dwUrlPathLength);
  if (partes.lpszExtraInfo != nullptr) resultado.Caminho.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
  if (resultado.Caminho.empty()) resultado.Caminho = L"/";
  if (resultado.Servidor.empty()) FalharTransporte(ERROR_WINHTTP_INVALID_URL, "");
  return resultado;
}

class THttpClienteWinHttp : public THttpCliente {
 public:
  THttpClienteWinHttp() {
    // The system's proxy settings (Windows 8.1 on); older systems know
    // only WinHTTP's own default proxy.
    FSessao = TInternet(::WinHttpOpen(L"BorvanService", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!FSessao) {
      FSessao = TInternet(::WinHttpOpen(L"BorvanService", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!FSessao) FalharTransporte(::GetLastError(), "");
    // TLS 1.2 is not on by default in older systems' WinHTTP.
    DWORD protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!::WinHttpSetOption(FSessao.Valor(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos)) {
      protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      ::WinHttpSetOption(FSessao.Valor(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos);
    }
  }

  TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) override {
    const bool post = ValidarRequisicao(ARequisicao);

    std::string cabecalhos;
    for (const auto& [nome, valor] : ARequisicao.Cabecalhos) {
      cabecalhos += nome + ": " + valor + "\r\n";
    }
    if (ARequisicao.Corpo.size() > 0x7FFFFFFF) throw FalhaTransporte("request body too large");

    const TUrl url = Decompor(ARequisicao.Url);
    const std::string servidor = Utf8(url.Servidor) + " port " + std::to_string(url.Porta);
    TInternet conexao(::WinHttpConnect(FSessao.Valor(), url.Servidor.c_str(), url.Porta, 0));
    if (!conexao) FalharTransporte(::GetLastError(), servidor);
    TInternet requisicao(::WinHttpOpenRequest(conexao.Valor(), post ? L"POST" : L"GET", url.Caminho.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              url.Segura ? WINHTTP_FLAG_SECURE : 0));
    if (!requisicao) FalharTransporte(::GetLastError(), servidor);

    // Certificates are checked against the system's store: no security
    // flag is ever relaxed here.
    DWORD recursos = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!::WinHttpSetOption(requisicao.Valor(), WINHTTP_OPTION_DISABLE_FEATURE, &recursos, sizeof recursos))
      FalharTransporte(::GetLastError(), servidor);
    const int tempoLimite = static_cast<int>(ARequisicao.TempoLimiteMs > 0 ? ARequisicao.TempoLimiteMs : 1);
    if (!::WinHttpSetTimeouts(requisicao.Valor(), tempoLimite, tempoLimite, tempoLimite, tempoLimite))
      FalharTransporte(::GetLastError(), servidor);
    // Without it the wait for the answer's headers may have no end.
    DWORD espera = static_cast<DWORD>(tempoLimite);
    if (!::WinHttpSetOption(requisicao.Valor(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera, sizeof espera))
      FalharTransporte(::GetLastError(), servidor);

    const std::wstring cabecalhosLargos = Utf16(cabecalhos);
    void* corpo = post && !ARequisicao.Corpo.empty() ? const_cast<char*>(ARequisicao.Corpo.data()) : nullptr;
    const DWORD tamanhoCorpo = post ? static_cast<DWORD>(ARequisicao.Corpo.size()) : 0;
    if (!::WinHttpSendRequest(requisicao.Valor(),
                              cabecalhosLargos.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : cabecalhosLargos.c_str(),
                              static_cast<DWORD>(cabecalhosLargos.size()), corpo, tamanhoCorpo, tamanhoCorpo, 0) ||
        !::WinHttpReceiveResponse(requisicao.Valor(), nullptr)) {
      FalharTransporte(::GetLastError(), servidor);
    }

    TRespostaHttp resposta;
    DWORD codigo = 0;
    DWORD tamanho = sizeof codigo;
    if (!::WinHttpQueryHeaders(requisicao.Valor(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &codigo, &tamanho, WINHTTP_NO_HEADER_INDEX)) {
      FalharTransporte(::GetLastError(), servidor);
    }
    resposta.Codigo = static_cast<int>(codigo);
    resposta.Versao = NormalizarVersao(Utf8(CabecalhoTexto(requisicao.Valor(), WINHTTP_QUERY_VERSION)));
    resposta.Motivo = BytesDoCabecalho(CabecalhoTexto(requisicao.Valor(), WINHTTP_QUERY_STATUS_TEXT));

    for (;;) {
      DWORD disponivel = 0;
      if (!::WinHttpQueryDataAvailable(requisicao.Valor(), &disponivel)) FalharTransporte(::GetLastError(), servidor);
      if (disponivel == 0) break;
      if (disponivel > TAMANHO_MAXIMO_CORPO_HTTP - resposta.Corpo.size()) throw FalhaTransporte("response too large");
      const size_t inicio = resposta.Corpo.size();
      resposta.Corpo.resize(inicio + disponivel);
      DWORD lidos = 0;
      if (!::WinHttpReadData(requisicao.Valor(), resposta.Corpo.data() + inicio, disponivel, &lidos))
        FalharTransporte(::GetLastError(), servidor);
      resposta.Corpo.resize(inicio + lidos);
      if (lidos == 0) break;
    }
    // WinHTTP may hand over an answer cut short of its Content-Length as if
    // it were whole: that body is not what the server sent (a mark read
    // from it would be another number).
    const std::string anunciado = Utf8(CabecalhoTexto(requisicao.Valor(), WINHTTP_QUERY_CONTENT_LENGTH));
    uint64_t esperado = 0;
    const auto [fim, falha] = std::from_chars(anunciado.data(), anunciado.data() + anunciado.size(), esperado);
    if (!anunciado.empty() && falha == std::errc() && fim == anunciado.data() + anunciado.size() &&
        esperado != resposta.Corpo.size()) {
      throw FalhaTransporte("Transfer closed with " + std::to_string(resposta.Corpo.size()) + " of " +
                   anunciado + " bytes received");
    }
    return resposta;
  }

 private:
  TInternet FSessao;
};

class TFabricaHttpWinHttp : public TFabricaHttp {
 public:
  std::unique_ptr<THttpCliente> Criar() override { return std::make_unique<THttpClienteWinHttp>(); }
};

}  // namespace

std::unique_ptr<TFabricaHttp> CriarFabricaHttp() { return std::make_unique<TFabricaHttpWinHttp>(); }

}  // namespace borvan
