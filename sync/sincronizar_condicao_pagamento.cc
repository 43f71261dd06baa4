#include "sync/sincronizar_condicao_pagamento.h"

#include "cloud/lumio/lumio.h"
#include "cloud/quenda/quenda.h"

namespace borvan {
namespace {

const char* const SQL_QUENDA =
    "   select CP_CODIGO,          INATIVO,          CP_DESCRICAO,          NRO_PARCELAS,"
    "          COD_ATUALIZACAO     from CONDICOES_PAGTO    where EMPRESA = :EMPRESA      and"
    " COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO";

const char* const SQL_LUMIO =
    "   select CP_CODIGO,          CP_DESCRICAO,          INATIVO,          NRO_PARCELAS,"
    "          DIAS_PARCELA1,          DIAS_INTERVALO,          VEN_FP_ENTRADA,"
    "          VEN_FP_DEMAIS,          COD_ATUALIZACAO     from CONDICOES_PAGTO    where"
    " EMPRESA = :EMPRESA      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA,"
    " COD_ATUALIZACAO";

}  // namespace

std::optional<TCaminhoSincronizacao> TSincronizarCondicaoPagamento::Caminho(TNuvemDestino ADestino) {
  if (ADestino == TNuvemDestino::Quenda) {
    return TCaminhoSincronizacao{
        .Marca = &TEmpresa::MaxCodAtualizacaoCondicaoPagamento,
        .Tabela = "CONDICOES_PAGTO",
        .TextoAbertura = "Atualizando condições de pagamento... Empresa: ",
        .TextoFechamento = "Condições de pagamento atualizados. MaxCodAtualizacao: ",
        .CriarServico = Servico<TQuendaCondicaoPagamentoService>(),
        .Sql = [](int32_t) { return std::string(SQL_QUENDA); },
        .Montar = [this](TLinhaJson& ALinha) { Enviar(ALinha); },
        .AntesDeEnviar = {},
    };
  }
  return TCaminhoSincronizacao{
      .Marca = &TEmpresa::MaxCodAtualizacaoCondicaoPagamento,
      .Tabela = "CONDICOES_PAGTO",
      .TextoAbertura = "Atualizando condições de pagamento lumio... Empresa: ",
      .TextoFechamento = "Condições de pagamento lumio atualizados. MaxCodAtualizacao: ",
      .CriarServico = Servico<TLumioCondicaoPagamentoService>(),
      .Sql = [](int32_t) { return std::string(SQL_LUMIO); },
      .Montar = [this](TLinhaJson& ALinha) { EnviarPedidoVenda(ALinha); },
      .AntesDeEnviar = {},
  };
}

void TSincronizarCondicaoPagamento::Execute() { Executar(*Caminho(TNuvemDestino::Quenda)); }

void TSincronizarCondicaoPagamento::ExecutePedidoVenda() { Executar(*Caminho(TNuvemDestino::Lumio)); }

// The number-text members go out as the column's number, unquoted; a null
// column is 0, since an empty value would leave the member without one.
void TSincronizarCondicaoPagamento::Enviar(TLinhaJson& L) {
  L.Valor("empresaId", FEmpresa.Id);
  L.Inteiro("condicaoPagamentoId", "CP_CODIGO");
  L.FlagNegada("ativo", "INATIVO");
  L.Valor("grupoId", FEmpresa.GrupoId);
  L.Texto("descricao", "CP_DESCRICAO");
  L.NumeroTexto("qtdeParcelas", "NRO_PARCELAS", "0");
  L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
}

void TSincronizarCondicaoPagamento::EnviarPedidoVenda(TLinhaJson& L) {
  L.Valor("empresaId", FEmpresa.Id);
  L.Inteiro("condicaoPagamentoId", "CP_CODIGO");
  L.Texto("descricao", "CP_DESCRICAO");
  L.NumeroTexto("qtdeParcelas", "NRO_PARCELAS", "0");
  L.NumeroTexto("diasParcelaEntrada", "DIAS_PARCELA1", "0");
  L.NumeroTexto("diasParcelaIntervalo", "DIAS_INTERVALO", "0");
  L.FlagNegada("ativo", "INATIVO");
  L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
  L.Texto("formaPagamentoEntradaStr", "VEN_FP_ENTRADA");
  L.Texto("formaPagamentoParcelasStr", "VEN_FP_DEMAIS");
}

}  // namespace borvan
