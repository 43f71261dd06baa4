// The real implementations of the seams on the platform of this build.
// Only main (and the tools beside it) call these; everything else is
// given the seams it needs.
#pragma once

#include <memory>

#include "base/ambiente.h"
#include "platform/hospedeiro.h"
#include "platform/http.h"

namespace borvan {

std::unique_ptr<TAmbiente> CriarAmbiente();
std::unique_ptr<TFabricaHttp> CriarFabricaHttp();
// The platform's service manager. AAmbiente must outlive the host.
std::unique_ptr<THospedeiroServico> CriarHospedeiro(TAmbiente& AAmbiente);

}  // namespace borvan
