#include "platform/http_comum.h"

namespace borvan {

namespace {

bool TemQuebraDeLinha(const std::string& ATexto) {
  return ATexto.find_first_of("\r\n") != std::string::npos || ATexto.find('\0') != std::string::npos;
}

}  // namespace

ENuvem FalhaTransporte(const std::string& ACausa) { return ENuvem("REST request failed: " + ACausa); }

bool ValidarRequisicao(const TRequisicaoHttp& ARequisicao) {
  const bool post = ARequisicao.Metodo == "POST";
  if (!post && ARequisicao.Metodo != "GET") throw FalhaTransporte("unsupported method " + ARequisicao.Metodo);
  for (const auto& [nome, valor] : ARequisicao.Cabecalhos) {
    if (nome.empty() || TemQuebraDeLinha(nome) || TemQuebraDeLinha(valor) || nome.find(':') != std::string::npos)
      throw FalhaTransporte("invalid header " + (TemQuebraDeLinha(nome) ? std::string("name") : nome));
  }
  return post;
}

std::string NormalizarVersao(std::string_view AVersao) {
  if (AVersao == "HTTP/1.0" || AVersao == "HTTP/1.1") return std::string(AVersao);
  if (AVersao == "HTTP/2" || AVersao == "HTTP/2.0") return "HTTP/2.0";
  return "";
}

}  // namespace borvan
