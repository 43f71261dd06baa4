#include "sync/opcoes.h"

#include "base/erros.h"
#include "db/consulta.h"
#include "support/utilidades.h"

namespace borvan {
namespace {

struct TOpcoes {
  std::string Consumidor;
  std::string Entrada;
  std::string Demais;
};

// The company's options row; all empty when the company has none.
TOpcoes LerOpcoes(TConexao& AConexao, const TCaminho& ACaminho, int32_t ALocalId) {
  TQuery query(AConexao);
  query.Reutilizavel();  // read for every company, every tick
  query.SetSql(ACaminho.Sql);
  query.ParamSmallInt("EMPRESA", ALocalId);
  query.Abrir();
  TOpcoes opcoes;
  if (!query.Eof()) {
    opcoes.Consumidor = query.Texto("CLI_COD_CONSUMIDOR");
    opcoes.Entrada = query.Texto("VEN_FP_ENTRADA");
    opcoes.Demais = query.Texto("VEN_FP_DEMAIS");
  }
  return opcoes;
}

std::string CodigoMd5(const TOpcoes& AOpcoes) {
  return CalcularMd5(AOpcoes.Consumidor + "|" + AOpcoes.Entrada + "|" + AOpcoes.Demais);
}

void Enviar(TSincronizador& S, const TCaminho& ACaminho, TNuvem ANuvem, const std::string& ACodigoMd5) {
  // Read again: the object is built from its own read of the row.
  const TOpcoes opcoes = LerOpcoes(S.Conexao(), ACaminho, S.Empresa().LocalId);
  TClienteNuvem cliente(S.Nuvem(), ANuvem);
  TJsonEscritor json;
  json.IniciarObjeto();
  json.Texto("empresaId", S.Empresa().Id);
  json.Texto("md5Atualizacao", ACodigoMd5);
  // The code goes out as the number the column holds; without one (null
  // column, no options row) 0 keeps the body valid JSON.
  const std::string consumidor = opcoes.Consumidor.empty() ? "0" : opcoes.Consumidor;
  if (!EhNumeroJson(consumidor))
    throw EBorvanErro("Column CLI_COD_CONSUMIDOR value \"" + consumidor + "\" is not a number");
  json.NumeroTexto("consumidorId", consumidor);
  json.IniciarObjeto("formaPagamentoEntrada");
  json.Texto("formaPagamentoId", opcoes.Entrada);
  json.FinalizarObjeto();
  json.IniciarObjeto("formaPagamentoParcelas");
  json.Texto("formaPagamentoId", opcoes.Demais);
  json.FinalizarObjeto();
  json.FinalizarObjeto();
  cliente.Enviar(ACaminho.Recurso.Envio, json);
  S.ContarEnviados(1);
}

}  // namespace

std::string CodigoMd5Opcoes(TConexao& AConexao, const TCaminho& ACaminho, int32_t ALocalId) {
  return CodigoMd5(LerOpcoes(AConexao, ACaminho, ALocalId));
}

void ExecutarOpcoes(TSincronizador& S, const TEntidade& AEntidade, TNuvem ANuvem) {
  const TCaminho& caminho = *AEntidade.Caminho(ANuvem);
  TEmpresa& empresa = S.Empresa();
  std::string nuvem;
  if (empresa.CodigoMd5Opcao.empty()) {
    nuvem = TClienteNuvem(S.Nuvem(), ANuvem).Consultar(caminho.Recurso.Consulta, empresa.Id);
  }
  const std::string referencia = empresa.CodigoMd5Opcao.empty() ? nuvem : empresa.CodigoMd5Opcao;
  const std::string local = CodigoMd5Opcoes(S.Conexao(), caminho, empresa.LocalId);
  S.Log().Info("MD5: " + nuvem + " " + local);
  if (referencia == local) {
    empresa.CodigoMd5Opcao = local;
    return;
  }

  S.Log().Info(caminho.TextoAbertura + empresa.Id);
  Enviar(S, caminho, ANuvem, local);
  // Only now does the cloud hold this digest; after a refused post the
  // old one stays and the next run posts again.
  empresa.CodigoMd5Opcao = local;
  S.Log().Info(caminho.TextoFechamento);
}

}  // namespace borvan
