// BorvanService /CHECK: what an administrator runs after writing
// ConnectionDefs.ini, beside a running service or before the first start.
// It looks at everything the service needs and changes nothing: no write
// to the database, no data sent to a cloud, no line in the log, no file
// created.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "base/ambiente.h"
#include "db/conexao.h"
#include "platform/http.h"

namespace borvan {

struct TOpcoesVerificacao {
  // The connection examined: the service's own by default (CriarConexaoBorvan).
  std::function<std::unique_ptr<TConexao>(TAmbiente&)> CriarConexao;
};

// Writes to ASaida, in Portuguese, one line per check with its verdict
// (OK, AVISO, FALHA, or "--" for a check its prerequisite kept from
// running), and under each failure or warning what to do:
//   - the executable's directory; ConnectionDefs.ini, its [Borvan]
//     section and keys;
//   - the connection, with the server's version, and the host check as
//     the service decides it, with what it compared;
//   - the companies enrolled in each cloud (QUENDA, LUMIO), with warnings
//     for numbers outside -32768..32767, empty ids and duplicates;
//   - every statement the passes run, prepared and not executed, named by
//     entity and cloud, and for every synchronized table whether an index
//     leads with (EMPRESA, COD_ATUALIZACAO) (a warning with the statement
//     that creates one when none does);
//   - the developer marker, and per cloud its base URL and one GET of the
//     mark of the first company's first entity, with status and time;
//   - whether the log beside the executable can be appended to.
// Then a closing line. Returns 0 when the service can run (warnings
// allowed), 1 when any check failed. Everything goes through AAmbiente and
// AHttp, which must outlive the call.
int ExecutarVerificacao(TAmbiente& AAmbiente, TFabricaHttp& AHttp, std::ostream& ASaida,
                        const TOpcoesVerificacao& AOpcoes = {});

// What an installer tells of a report ExecutarVerificacao wrote: its first
// failure ("Item: text", without the verdict) and what to do about it;
// both empty when the report has none. Line ends may be LF or CR LF.
struct TPrimeiraFalha {
  std::string Linha;
  std::string OQueFazer;
};
TPrimeiraFalha PrimeiraFalha(const std::string& ARelatorio);

}  // namespace borvan
