// What both HTTP implementations hold the same: the limits on what goes
// out and comes back, and the form of a transport failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/erros.h"
#include "platform/http.h"

namespace borvan {

// No answer the clouds give is anywhere near this; a bigger one is a fault
// on their side and must not exhaust the service's memory.
constexpr size_t TAMANHO_MAXIMO_CORPO_HTTP = 16 * 1024 * 1024;

// The transport failure the cloud clients log: "REST request failed: " + cause.
ENuvem FalhaTransporte(const std::string& ACausa);

// Refuses, as a transport failure, a method other than GET and POST and a
// header that could split the request (empty name, a colon in the name, a
// CR, LF or NUL anywhere). Returns whether the request is a POST.
bool ValidarRequisicao(const TRequisicaoHttp& ARequisicao);

// The protocol version as the status line names it, in the form of the
// error messages; empty when it is none of the known ones.
std::string NormalizarVersao(std::string_view AVersao);

}  // namespace borvan
