// BorvanService /STATUS: where each company stands in each cloud, read the
// way the service reads it and changing nothing: no write to the database,
// no line in the log, no post to a cloud. It may run beside the service.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "base/ambiente.h"
#include "db/conexao.h"
#include "platform/http.h"

namespace borvan {

// The monitoring plugins' exit codes (Nagios, Zabbix, PRTG).
enum TCodigoSituacao : int {
  SITUACAO_EM_DIA = 0,         // every entity of every company in sync
  SITUACAO_PENDENTE = 1,       // rows wait to be sent
  SITUACAO_ILEGIVEL = 2,       // a cloud or the database could not be read
  SITUACAO_SEM_CONFIGURACAO = 3,  // no usable ConnectionDefs.ini
};

struct TOpcoesSituacao {
  // One JSON document instead of the text report.
  bool Json = false;
  // The connection read: the service's own by default (CriarConexaoBorvan).
  std::function<std::unique_ptr<TConexao>(TAmbiente&)> CriarConexao;
  // GETs on the wire at once.
  int Paralelas = 8;
};

// Writes to ASaida, per cloud, company (QUENDA and LUMIO tables, in their
// order) and entity (in the pass's order): the cloud's mark (for the
// options, its digest against the local one), the database's highest
// COD_ATUALIZACAO from the mark on, how many rows the run would send above
// the mark, and a verdict ("em dia", "N pendentes", or the error that kept it from being
// read); a stalled send's latest error, when the service left it beside
// the executable; then totals. Returns a TCodigoSituacao. Everything goes
// through AAmbiente and AHttp, which must outlive the call.
int ExecutarSituacao(TAmbiente& AAmbiente, TFabricaHttp& AHttp, std::ostream& ASaida,
                     const TOpcoesSituacao& AOpcoes = {});

}  // namespace borvan
