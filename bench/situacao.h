// /STATUS with many companies: the GETs of every company and entity of
// both clouds against stand-in clouds that take a fixed time to answer,
// as a cloud in another region does.
#pragma once

#include <string>
#include <vector>

#include "bench/tique_quieto.h"

namespace borvan::bench {

// Companies 1..k enrolled in both clouds of ABanco, for every k of
// AEmpresas; each answer 20 ms late. Prints the wall time of /STATUS with
// its GETs a few at a time and, side by side, one at a time.
void SituacaoPorEmpresas(const TOpcoesTique& AOpcoes, const std::string& ABanco, const std::vector<int>& AEmpresas);

}  // namespace borvan::bench
