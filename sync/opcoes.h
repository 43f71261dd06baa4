// The sales-order options of a company (OPCOES), towards Lumio only.
// Unlike the row-based entities there is no COD_ATUALIZACAO: a change is
// detected by the MD5 digest of the options row, compared with the digest
// the cloud holds (asked once) or, afterwards, with the one remembered in
// TEmpresa::CodigoMd5Opcao.
#pragma once

#include "sync/sincronizador.h"

namespace borvan {

// The options' run of its own. Logs "MD5: <cloud digest> <local digest>"
// and, when the digests differ, posts the options object between the
// path's opening line (the company id follows) and its closing line.
// CodigoMd5Opcao takes the local digest only when the cloud holds it
// (equal digests or an accepted post), so a refused post is posted again
// on the next run. Throws on cloud and database failures; catches nothing.
void ExecutarOpcoes(TSincronizador& ASincronizador, const TEntidade& AEntidade, TNuvem ANuvem);

// The digest of company ALocalId's options row as the run computes it
// (ACaminho is the options' path). Throws on database failures.
std::string CodigoMd5Opcoes(TConexao& AConexao, const TCaminho& ACaminho, int32_t ALocalId);

}  // namespace borvan
