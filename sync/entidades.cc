// The entity table. Each entry reads like the entity's description: its
// table, then per cloud the resources, the log texts, the statement and
// the mapping of a row to its JSON object, members in the order the cloud
// expects. The two pass orders close the file.
#include "sync/entidades.h"

#include <algorithm>

#include "base/erros.h"
#include "sync/opcoes.h"

namespace borvan {
namespace {

// Start of the first-load window of the dated entities: 1 January, three
// years before today's local date.
std::string InicioPrimeiraCarga(const TDataHora& AAgora) {
  TDataHora inicio;
  inicio.Ano = AAgora.Ano - 3;
  inicio.Mes = 1;
  inicio.Dia = 1;
  return FormatarDataSql(inicio);
}

// Only these invoices are sales for Quenda, for the rows sent and for the
// decision alike, so other invoices never cause a run.
constexpr const char* SQL_VENDAS_VALIDAS = " and CP_CODIGO is not null and STATUS = 2";

// PIS and COFINS are twin tables that differ only in their names: the
// column prefix ("PIS_CODIGO") and the member prefix ("pisCodigo").
struct TNomesContribuicao {
  TNomesContribuicao(const std::string& AColuna, const std::string& AMembro)
      : ColunaCodigo(AColuna + "_CODIGO"),
        ColunaDescricao(AColuna + "_DESCRICAO"),
        ColunaCst(AColuna + "_CST"),
        ColunaModoCalculo(AColuna + "_MODO_CALCULO"),
        ColunaAliquotaValor(AColuna + "_ALIQUOTA_VALOR"),
        MembroCodigo(AMembro + "Codigo"),
        MembroDescricao(AMembro + "Descricao"),
        MembroCst(AMembro + "Cst"),
        // The cloud spells the mode "Modulo".
        MembroModuloCalculo(AMembro + "ModuloCalculo"),
        MembroAliquotaValor(AMembro + "AliquotaValor") {}

  // Built once, so that every row reads the same column texts.
  std::string ColunaCodigo, ColunaDescricao, ColunaCst, ColunaModoCalculo, ColunaAliquotaValor;
  std::string MembroCodigo, MembroDescricao, MembroCst, MembroModuloCalculo, MembroAliquotaValor;
};

// Code and CST are codes, sent as strings with their leading zeros.
void MontarContribuicao(TLinhaJson& L, const TEmpresa& E, const TNomesContribuicao& N) {
  L.Valor("empresaId", E.Id);
  L.Texto(N.MembroCodigo.c_str(), N.ColunaCodigo.c_str());
  L.Texto(N.MembroDescricao.c_str(), N.ColunaDescricao.c_str());
  L.Texto(N.MembroCst.c_str(), N.ColunaCst.c_str());
  L.Texto(N.MembroModuloCalculo.c_str(), N.ColunaModoCalculo.c_str());
  L.Decimal(N.MembroAliquotaValor.c_str(), N.ColunaAliquotaValor.c_str());
  L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
}

const TNomesContribuicao& NomesPis() {
  static const TNomesContribuicao nomes("PIS", "pis");
  return nomes;
}

const TNomesContribuicao& NomesCofins() {
  static const TNomesContribuicao nomes("COFINS", "cofins");
  return nomes;
}

// ---- the entries ----------------------------------------------------------

constexpr TEntidade CLIENTES{
    .Nome = "Clientes",
    .Tabela = "CLIENTES",
    .Quenda = TCaminho{
        .Recurso = {"clientes/maxCodAtualizacao/empresa/", "clientes"},
        .TextoAbertura = "Atualizando clientes... Empresa: ",
        .TextoFechamento = "Clientes atualizados. MaxCodAtualizacao: ",
        .Sql = "   select CLI_CODIGO,          INATIVO,          CLI_NOME,          NOME_FANTASIA,"
               "          CID_CODIGO,          DT_CADASTRO,          COD_ATUALIZACAO     from CLIENTES"
               "    where EMPRESA = :EMPRESA      and COD_ATUALIZACAO > :COD_ATUALIZACAO"
               " order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("clienteId", "CLI_CODIGO");
          L.FlagNegada("ativo", "INATIVO");
          L.Valor("grupoId", E.GrupoId);
          L.Texto("nome", "CLI_NOME");
          L.Texto("fantasia", "NOME_FANTASIA");
          L.Inteiro("cidadeId", "CID_CODIGO");
          L.Data("dataCadastro", "DT_CADASTRO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
    .Lumio = TCaminho{
        .Recurso = {"clientes/maxCodAtualizacao/empresa/", "clientes"},
        .TextoAbertura = "Atualizando Clientes Lumio... Empresa: ",
        .TextoFechamento = "Clientes atualizados. MaxCodAtualizacao: ",
        .Sql = "   select C.CLI_CODIGO,          C.CLI_NOME,          C.NOME_FANTASIA,          C.ENDERECO,"
               "          C.NUMERO,          C.COMPLEMENTO,          C.BAIRRO,          C.CEP,"
               "          C.PESSOA,          C.CPF_CNPJ,          C.RG_IE,          C.INSC_ESTADUAL,"
               "          C.FONE,          C.CELULAR,          (select first 1 EMAIL"
               "             from CLIENTES_EMAIL CE            where CE.EMPRESA = C.EMPRESA"
               "              and CE.CLI_CODIGO = C.CLI_CODIGO) as EMAIL,          C.LIMITE_CREDITO,"
               "          C.DT_CADASTRO,          C.DATA_ULT_COMPRA,          C.VALOR_ULT_COMPRA,"
               "          C.REP_CODIGO,          C.INATIVO,          C.INDICADOR_PRESENCA,"
               "          C.CID_CODIGO,          C.OBSERVACAO,          C.COD_ATUALIZACAO"
               "     from CLIENTES C    where EMPRESA = :EMPRESA      and COD_ATUALIZACAO > :COD_ATUALIZACAO"
               " order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("clienteId", "CLI_CODIGO");
          L.Texto("nome", "CLI_NOME");
          L.Texto("fantasia", "NOME_FANTASIA");
          L.Texto("endereco", "ENDERECO");
          L.Texto("numero", "NUMERO");
          L.Texto("complemento", "COMPLEMENTO");
          L.Texto("bairro", "BAIRRO");
          L.Texto("cep", "CEP");
          L.Texto("pessoa", "PESSOA");
          L.Texto("cpfCnpj", "CPF_CNPJ");
          L.Texto("rgIE", "RG_IE");
          L.Texto("inscricaoEstadual", "INSC_ESTADUAL");
          L.Texto("telefone", "FONE");
          L.Texto("celular", "CELULAR");
          std::string email = L.LerTexto("EMAIL");
          email.erase(std::remove(email.begin(), email.end(), '\x1F'), email.end());
          L.Valor("email", email);
          L.Decimal("limiteCredito", "LIMITE_CREDITO");
          L.Data("dataUltimaCompra", "DATA_ULT_COMPRA");
          L.Decimal("valorUltimaCompra", "VALOR_ULT_COMPRA");
          L.Inteiro("representanteId", "REP_CODIGO");
          L.FlagNegada("ativo", "INATIVO");
          L.Inteiro("indicadorPresenca", "INDICADOR_PRESENCA");
          L.TextoAparado("observacao", "OBSERVACAO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
          const int32_t cidade = L.LerInteiro("CID_CODIGO");
          if (cidade > 0) {
            L.Json().IniciarObjeto("cidade");
            L.Json().Inteiro("id", cidade);
            L.Json().FinalizarObjeto();
          }
        },
    },
};

// Only receivables whose customer exists in CLIENTES are sent. The first
// load sends the receivables due since 1 January three years back plus
// every open one; later runs what changed. The limit is part of the text,
// so COD_ATUALIZACAO is not a parameter here.
constexpr TEntidade CONTAS_RECEBER{
    .Nome = "Contas a receber",
    .Tabela = "CONTAS_RECEBER",
    .Quenda = TCaminho{
        .Recurso = {"receber/maxCodAtualizacao/empresa/", "receber"},
        .TextoAbertura = "Atualizando contas receber... Empresa: ",
        .TextoFechamento = "Contas a receber atualizadas. MaxCodAtualizacao: ",
        .MontarSql = [](int32_t AMarca, const TDataHora& AAgora) {
          const std::string filtro =
              AMarca != 0 ? "CR.COD_ATUALIZACAO > " + std::to_string(AMarca)
                          : "(CR.VENCIMENTO >= " + InicioPrimeiraCarga(AAgora) + " or CR.DATA_PAGTO is null)";
          return "   select CR.TITULO,          CR.PARCELA,          CR.TT_CODIGO,          CR.VALOR,"
                 "          CR.VENCIMENTO,          CR.VALOR_PAGO,          CR.DATA_PAGTO,"
                 "          CR.JURO_DESCTO_COBRADO,          CR.EMISSAO,          CR.LANCTO,"
                 "          CR.STATUS,          CR.COD_ATUALIZACAO,          CLI.CLI_CODIGO     from"
                 " CONTAS_RECEBER CR     join CLIENTES CLI       on CLI.EMPRESA = CR.EMPRESA      and"
                 " CLI.CLI_CODIGO = CR.CLI_CODIGO    where CR.EMPRESA = :EMPRESA      and " +
                 filtro + " order by CR.EMPRESA, CR.COD_ATUALIZACAO";
        },
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("receberId", "LANCTO");
          L.Valor("grupoId", E.GrupoId);
          L.Inteiro("titulo", "TITULO");
          L.Inteiro("parcela", "PARCELA");
          // Quenda expects the backslashes of the title type doubled.
          L.Valor("tipoTitulo", DuplicarBarras(L.LerTexto("TT_CODIGO")));
          L.Inteiro("clienteId", "CLI_CODIGO");
          L.Data("emissao", "EMISSAO");
          L.Decimal("valor", "VALOR");
          L.Data("vencimento", "VENCIMENTO");
          L.Decimal("valorPago", "VALOR_PAGO");
          L.Data("dataPagto", "DATA_PAGTO");
          L.Decimal("juroOuDesconto", "JURO_DESCTO_COBRADO");
          L.Inteiro("status", "STATUS");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

// Only invoices with a payment condition and STATUS 2 are sales. The first
// load sends the invoices issued since 1 January three years back. The
// limit is part of the text, as for the receivables.
constexpr TEntidade NF_SAIDA{
    .Nome = "Vendas",
    .Tabela = "NF_SAIDA",
    .FiltroMaximo = SQL_VENDAS_VALIDAS,
    .Quenda = TCaminho{
        .Recurso = {"vendas/maxCodAtualizacao/empresa/", "vendas"},
        .TextoAbertura = "Atualizando vendas... Empresa: ",
        .TextoFechamento = "Vendas atualizadas. MaxCodAtualizacao: ",
        .MontarSql = [](int32_t AMarca, const TDataHora& AAgora) {
          const std::string filtro = AMarca != 0 ? "COD_ATUALIZACAO > " + std::to_string(AMarca)
                                                 : "DT_EMISSAO >= " + InicioPrimeiraCarga(AAgora);
          return "   select NFS,          OPF_CODIGO,          CP_CODIGO,          DT_EMISSAO,"
                 "          TOTAL_NOTA,          COD_ATUALIZACAO     from NF_SAIDA    where EMPRESA ="
                 " :EMPRESA      and " +
                 filtro + SQL_VENDAS_VALIDAS + " order by EMPRESA, COD_ATUALIZACAO";
        },
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("vendaId", "NFS");
          // The fiscal-operation code is a code, not a number, even when all digits.
          L.Texto("operacaoFiscalId", "OPF_CODIGO");
          L.Inteiro("condicaoPagamentoId", "CP_CODIGO");
          L.Valor("grupoId", E.GrupoId);
          L.Data("emissao", "DT_EMISSAO");
          L.Decimal("valor", "TOTAL_NOTA");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

constexpr TEntidade PRODUTOS{
    .Nome = "Produtos",
    .Tabela = "PRODUTOS",
    .Quenda = TCaminho{
        .Recurso = {"produtos/maxCodAtualizacao/empresa/", "produtos"},
        .TextoAbertura = "Atualizando produtos... Empresa: ",
        .TextoFechamento = "Produtos atualizados. MaxCodAtualizacao: ",
        .Sql = "   select PRO_CODIGO,          INATIVO,          PRO_DESCRICAO,          UNIDADE,"
               "          ESTOQUE_DISPONIVEL,          COD_ATUALIZACAO     from PRODUTOS    where"
               " EMPRESA = :EMPRESA      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA,"
               " COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("produtoId", "PRO_CODIGO");
          L.FlagNegada("ativo", "INATIVO");
          L.Valor("grupoId", E.GrupoId);
          L.Texto("descricao", "PRO_DESCRICAO");
          L.Texto("unidade", "UNIDADE");
          L.Decimal("estoque", "ESTOQUE_DISPONIVEL");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
    // DESCTO_MAXIMO and the second ESTOQUE_DISPONIVEL are selected but not
    // sent; "ncm" goes out only for products that have one.
    .Lumio = TCaminho{
        .Recurso = {"produtos/maxCodAtualizacao/empresa/", "produtos"},
        .TextoAbertura = "Atualizando produtos lumio... Empresa: ",
        .TextoFechamento = "Produtos lumio atualizados. MaxCodAtualizacao: ",
        .Sql = "   select PRO_CODIGO,          INATIVO,          PRO_DESCRICAO,          UNIDADE,"
               "          ESTOQUE_DISPONIVEL,          CODIGO_BARRAS,          UNIDADE_TRIBUTAVEL,"
               "          CODIGO_BARRAS_TRIBUTAVEL,          PRECO_VENDA,          TIPO,          NCM,"
               "          CEST,          DESCTO_MAXIMO,          ESTOQUE_DISPONIVEL,"
               "          COMERCIALIZAVEL,          ST_CODIGO,          PIS_CODIGO,"
               "          COFINS_CODIGO,          COD_ATUALIZACAO     from PRODUTOS    where EMPRESA ="
               " :EMPRESA      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("produtoId", "PRO_CODIGO");
          L.Texto("descricao", "PRO_DESCRICAO");
          L.Texto("unidade", "UNIDADE");
          L.Decimal("precoVenda", "PRECO_VENDA");
          L.Decimal("estoqueDisponivel", "ESTOQUE_DISPONIVEL");
          L.Texto("codigoBarras", "CODIGO_BARRAS");
          L.Texto("unidadeMedidaTributavel", "UNIDADE_TRIBUTAVEL");
          L.Texto("codigoBarrasTributavel", "CODIGO_BARRAS_TRIBUTAVEL");
          L.Texto("tipo", "TIPO");
          L.Texto("cest", "CEST");
          L.Flag("comercializavel", "COMERCIALIZAVEL");
          L.Texto("situacaoTributariaStr", "ST_CODIGO");
          L.Texto("situacaoTributariaPisStr", "PIS_CODIGO");
          L.Texto("situacaoTributariaCofinsStr", "COFINS_CODIGO");
          L.FlagNegada("ativo", "INATIVO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
          const std::string ncm = L.LerTexto("NCM");
          if (!ncm.empty()) {
            L.Json().IniciarObjeto("ncm");
            L.Json().Texto("codigo", ncm);
            L.Json().FinalizarObjeto();
          }
        },
        .RegistrarLotes = true,
    },
};

constexpr TEntidade PRODUTOS_UNIDADES_COMERCIAIS{
    .Nome = "Unidades comerciais de produto",
    .Tabela = "PRODUTOS_UNIDADES_COMERCIAIS",
    .Lumio = TCaminho{
        .Recurso = {"produtosUnidadesComerciais/maxCodAtualizacao/empresa/", "produtosUnidadesComerciais"},
        .TextoAbertura = "Atualizando produtos unidades comerciais lumio... Empresa: ",
        .TextoFechamento = "Produtos unidades comerciais lumio atualizados. MaxCodAtualizacao: ",
        .Sql = "   select EMPRESA,          PRO_CODIGO,          UNIDADE,          FATOR,"
               "          CODIGO_BARRAS,          PRECO,          PRECO_ANTERIOR,"
               "          VENDER_EM_MULTIPLOS_DE,          PADRAO,          ATIVO,          COD_ATUALIZACAO"
               "     from PRODUTOS_UNIDADES_COMERCIAIS    where EMPRESA = :EMPRESA"
               "      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          // The cloud wants the product both as a reference and as a plain code.
          const int32_t produto = L.LerInteiro("PRO_CODIGO");
          L.Json().IniciarObjeto("produto");
          L.Json().Inteiro("produtoId", produto);
          L.Json().FinalizarObjeto();
          L.Valor("produtoId", produto);
          L.Texto("unidade", "UNIDADE");
          L.Decimal("fator", "FATOR");
          L.Texto("codigoBarras", "CODIGO_BARRAS");
          L.Decimal("preco", "PRECO");
          L.Decimal("precoAnterior", "PRECO_ANTERIOR");
          L.Decimal("venderMultiplosDe", "VENDER_EM_MULTIPLOS_DE");
          L.Flag("padrao", "PADRAO");
          // This table holds the positive flag, so it goes out as it stands.
          L.Flag("ativo", "ATIVO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

// Installment counts and days go out as the numbers the columns hold,
// unquoted; a null one as 0, since an empty value would leave the member
// without one.
constexpr TEntidade CONDICOES_PAGTO{
    .Nome = "Condições de pagamento",
    .Tabela = "CONDICOES_PAGTO",
    .Quenda = TCaminho{
        .Recurso = {"condicoespagamento/maxCodAtualizacao/empresa/", "condicoespagamento"},
        .TextoAbertura = "Atualizando condições de pagamento... Empresa: ",
        .TextoFechamento = "Condições de pagamento atualizados. MaxCodAtualizacao: ",
        .Sql = "   select CP_CODIGO,          INATIVO,          CP_DESCRICAO,          NRO_PARCELAS,"
               "          COD_ATUALIZACAO     from CONDICOES_PAGTO    where EMPRESA = :EMPRESA      and"
               " COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("condicaoPagamentoId", "CP_CODIGO");
          L.FlagNegada("ativo", "INATIVO");
          L.Valor("grupoId", E.GrupoId);
          L.Texto("descricao", "CP_DESCRICAO");
          L.NumeroTexto("qtdeParcelas", "NRO_PARCELAS", "0");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
    .Lumio = TCaminho{
        .Recurso = {"condicoesPagamentos/maxCodAtualizacao/empresa/", "condicoesPagamentos"},
        .TextoAbertura = "Atualizando condições de pagamento lumio... Empresa: ",
        .TextoFechamento = "Condições de pagamento lumio atualizados. MaxCodAtualizacao: ",
        .Sql = "   select CP_CODIGO,          CP_DESCRICAO,          INATIVO,          NRO_PARCELAS,"
               "          DIAS_PARCELA1,          DIAS_INTERVALO,          VEN_FP_ENTRADA,"
               "          VEN_FP_DEMAIS,          COD_ATUALIZACAO     from CONDICOES_PAGTO    where"
               " EMPRESA = :EMPRESA      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA,"
               " COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("condicaoPagamentoId", "CP_CODIGO");
          L.Texto("descricao", "CP_DESCRICAO");
          L.NumeroTexto("qtdeParcelas", "NRO_PARCELAS", "0");
          L.NumeroTexto("diasParcelaEntrada", "DIAS_PARCELA1", "0");
          L.NumeroTexto("diasParcelaIntervalo", "DIAS_INTERVALO", "0");
          L.FlagNegada("ativo", "INATIVO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
          L.Texto("formaPagamentoEntradaStr", "VEN_FP_ENTRADA");
          L.Texto("formaPagamentoParcelasStr", "VEN_FP_DEMAIS");
        },
    },
};

// The method's code is a code: it goes out as a string to both clouds.
// Lumio never gets the methods with ONDE_LANCAR 'CC', nor (the comparison
// with null being unknown) those without one; when only such rows changed,
// its run reads none and the mark falls back to 0, so the next run asks
// the cloud again.
constexpr TEntidade FORMAS_PAGTO{
    .Nome = "Formas de pagamento",
    .Tabela = "FORMAS_PAGTO",
    .Quenda = TCaminho{
        .Recurso = {"formaspagamento/maxCodAtualizacao/empresa/", "formaspagamento"},
        .TextoAbertura = "Atualizando formas de pagamento... Empresa: ",
        .TextoFechamento = "Formas de pagamento atualizados. MaxCodAtualizacao: ",
        .Sql = "   select FP_CODIGO,          INATIVO,          FP_DESCRICAO,          COD_ATUALIZACAO"
               "     from FORMAS_PAGTO    where EMPRESA = :EMPRESA      and COD_ATUALIZACAO >"
               " :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Texto("formaPagamentoId", "FP_CODIGO");
          L.FlagNegada("ativo", "INATIVO");
          L.Valor("grupoId", E.GrupoId);
          L.Texto("descricao", "FP_DESCRICAO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
    .Lumio = TCaminho{
        .Recurso = {"formasPagamentos/maxCodAtualizacao/empresa/", "formasPagamentos"},
        .TextoAbertura = "Atualizando formas de pagamento lumio... Empresa: ",
        .TextoFechamento = "Formas de pagamento atualizados. MaxCodAtualizacao: ",
        .Sql = "   select FP_CODIGO,          FP_DESCRICAO,          ONDE_LANCAR,"
               "          DOC_FISCAL_COD_FORMA_PAGTO,          INATIVO,          ORDEM,"
               "          COD_ATUALIZACAO     from FORMAS_PAGTO    where EMPRESA = :EMPRESA      and"
               " COD_ATUALIZACAO > :COD_ATUALIZACAO      and ONDE_LANCAR <> 'CC' order by EMPRESA,"
               " COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Texto("formaPagamentoId", "FP_CODIGO");
          L.Texto("descricao", "FP_DESCRICAO");
          L.Texto("ondeLancar", "ONDE_LANCAR");
          L.Texto("codDocumentoFiscal", "DOC_FISCAL_COD_FORMA_PAGTO");
          L.Decimal("ordem", "ORDEM");
          L.FlagNegada("ativo", "INATIVO");
          // Lumio companies have no group: the member goes out empty.
          L.Valor("grupoId", E.GrupoId);
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

// The operation's code is a code: it goes out as a string to both clouds.
// "descricao" is the operation's own description for Quenda and the one
// printed on the invoice for Lumio. Lumio receives only the operations
// flagged EH_OPERACAO_LUMIO = 'S' (exactly); when only unflagged rows
// changed, its run reads none and the mark falls back to 0.
constexpr TEntidade OPERACOES_FISCAIS{
    .Nome = "Operações fiscais",
    .Tabela = "OPERACOES_FISCAIS",
    .Quenda = TCaminho{
        .Recurso = {"operacaoFiscal/maxCodAtualizacao/empresa/", "operacaoFiscal"},
        .TextoAbertura = "Atualizando operações fiscais... Empresa: ",
        .TextoFechamento = "Operações fiscais atualizados. MaxCodAtualizacao: ",
        .Sql = "   select OPF_CODIGO,          INATIVO,          OPF_DESCRICAO,          OPERACAO,"
               "          COD_ATUALIZACAO     from OPERACOES_FISCAIS    where EMPRESA = :EMPRESA"
               "      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Texto("operacaoFiscalId", "OPF_CODIGO");
          L.FlagNegada("ativo", "INATIVO");
          L.Valor("grupoId", E.GrupoId);
          L.Texto("descricao", "OPF_DESCRICAO");
          L.Texto("operacao", "OPERACAO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
    .Lumio = TCaminho{
        .Recurso = {"operacoesFiscais/maxCodAtualizacao/empresa/", "operacoesFiscais"},
        .TextoAbertura = "Atualizando operações fiscais lumio... Empresa: ",
        .TextoFechamento = "Operações fiscais atualizados. MaxCodAtualizacao: ",
        .Sql = "   select OPF_CODIGO,          DESCRICAO_NOTA,          SERIE,          TIPO_DOCTO,"
               "          FINALIDADE_NFE,          MENSAGEM,          CFOP,          CFOP_FORA_ESTADO,"
               "          CFOP_FORA_NAO_CONTRIBUINTE,          ST_CODIGO,          PIS_CODIGO,"
               "          COFINS_CODIGO,          IPI_CST,          INATIVO,          OPERACAO,"
               "          COD_ATUALIZACAO     from OPERACOES_FISCAIS    where EMPRESA = :EMPRESA"
               "      and COD_ATUALIZACAO > :COD_ATUALIZACAO      and EH_OPERACAO_LUMIO = 'S' order by"
               " EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Texto("operacaoFiscalId", "OPF_CODIGO");
          L.Texto("descricao", "DESCRICAO_NOTA");
          L.Texto("serie", "SERIE");
          L.Texto("tipoDocumento", "TIPO_DOCTO");
          L.Texto("finalidadeNfe", "FINALIDADE_NFE");
          L.TextoAparado("mensagem", "MENSAGEM");
          L.Texto("cfopEstadual", "CFOP");
          L.Texto("cfopInterestadual", "CFOP_FORA_ESTADO");
          L.Texto("cfopInterestadualNaoContribuinte", "CFOP_FORA_NAO_CONTRIBUINTE");
          L.Texto("cstIpi", "IPI_CST");
          L.FlagNegada("ativo", "INATIVO");
          L.Texto("operacao", "OPERACAO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
          L.Texto("situacaoTributariaStr", "ST_CODIGO");
          L.Texto("situacaoTributariaPisStr", "PIS_CODIGO");
          L.Texto("situacaoTributariaCofinsStr", "COFINS_CODIGO");
        },
    },
};

constexpr TEntidade REPRESENTANTES{
    .Nome = "Representantes",
    .Tabela = "REPRESENTANTES",
    .Lumio = TCaminho{
        .Recurso = {"representantes/maxCodAtualizacao/empresa/", "representantes"},
        .TextoAbertura = "Atualizando representantes lumio... Empresa: ",
        .TextoFechamento = "Representantes lumio atualizados. MaxCodAtualizacao: ",
        .Sql = "   select REP_CODIGO,          REP_NOME,          EMAIL,          INATIVO,"
               "          COD_ATUALIZACAO     from REPRESENTANTES    where EMPRESA = :EMPRESA"
               "      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("representanteId", "REP_CODIGO");
          L.Texto("nome", "REP_NOME");
          L.Texto("email", "EMAIL");
          L.FlagNegada("ativo", "INATIVO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

// The code, CST, mode and CFOP columns are codes, sent as strings.
constexpr TEntidade SITUACAO_TRIBUTARIA{
    .Nome = "Situações tributárias ICMS",
    .Tabela = "SITUACAO_TRIBUTARIA",
    .Lumio = TCaminho{
        .Recurso = {"situacoesTributarias/maxCodAtualizacao/empresa/", "situacoesTributarias"},
        .TextoAbertura = "Atualizando situacao tributária Lumio... Empresa: ",
        .TextoFechamento = "Situações tributárias atualizadas. MaxCodAtualizacao: ",
        .Sql = "    SELECT ST.ST_CODIGO,           ST.ST_DESCRICAO,           ST.TIPO_IMPOSTO,"
               "           ST.ALIQ_DENTRO,           ST.ALIQ_FORA,           ST.PERC_REDUCAO,"
               "           ST.TIPO_REDUCAO,           ST.TEM_REDUCAO,           ST.ICMS_ORIGEM,"
               "           ST.ICMS_CST,           ST.ICMS_MOD_BC,           ST.ICMS_MOD_BC_ST,"
               "           ST.ICMS_MARGEM_ST,           ST.ICMS_ALIQ_ST,           ST.ICMS_REDUCAO_BC_ST,"
               "           ST.CFOP_DENTRO,           ST.ICMS_CST_FORA,           ST.ICMS_MOD_BC_FORA,"
               "           ST.ICMS_MOD_BC_ST_FORA,           ST.ICMS_MARGEM_ST_FORA,"
               "           ST.ICMS_ALIQ_ST_FORA,           ST.ICMS_REDUCAO_BC_ST_FORA,"
               "           ST.PERC_REDUCAO_FORA,           ST.CFOP_FORA,           ST.INATIVO,"
               "           ST.COD_ATUALIZACAO      from SITUACAO_TRIBUTARIA ST"
               "     where EMPRESA = :EMPRESA       and COD_ATUALIZACAO > :COD_ATUALIZACAO"
               "  order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Texto("situacaoTributariaId", "ST_CODIGO");
          L.Texto("descricao", "ST_DESCRICAO");
          L.Texto("tipoImposto", "TIPO_IMPOSTO");
          L.Decimal("aliquotaDentroEstado", "ALIQ_DENTRO");
          L.Decimal("aliquotaForaEstado", "ALIQ_FORA");
          L.Decimal("percentualReducao", "PERC_REDUCAO");
          L.Texto("tipoReducao", "TIPO_REDUCAO");
          // The cloud reads this flag inverted, like "ativo" from INATIVO.
          L.FlagNegada("temReducao", "TEM_REDUCAO");
          L.Texto("icmsOrigem", "ICMS_ORIGEM");
          L.Texto("icmsCst", "ICMS_CST");
          L.Texto("icmsModBc", "ICMS_MOD_BC");
          L.Texto("icmsModBcSt", "ICMS_MOD_BC_ST");
          L.Decimal("icmsMargemSt", "ICMS_MARGEM_ST");
          L.Decimal("icmsAliquotaSt", "ICMS_ALIQ_ST");
          L.Decimal("icmsReducaoBcSt", "ICMS_REDUCAO_BC_ST");
          L.Texto("cfopDentroEstado", "CFOP_DENTRO");
          L.Texto("icmsCstFora", "ICMS_CST_FORA");
          L.Texto("icmsModBcFora", "ICMS_MOD_BC_FORA");
          L.Texto("icmsModBcStFora", "ICMS_MOD_BC_ST_FORA");
          L.Decimal("icmsMargemStFora", "ICMS_MARGEM_ST_FORA");
          L.Decimal("icmsAliquotaStFora", "ICMS_ALIQ_ST_FORA");
          L.Decimal("icmsReducaoBcStFora", "ICMS_REDUCAO_BC_ST_FORA");
          L.Decimal("percentualReducaoFora", "PERC_REDUCAO_FORA");
          L.Texto("cfopForaEstado", "CFOP_FORA");
          L.FlagNegada("ativo", "INATIVO");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

// PIS logs the same lines as ICMS; only COFINS names itself.
constexpr TEntidade SITUACAO_TRIBUTARIA_PIS{
    .Nome = "Situações tributárias PIS",
    .Tabela = "SITUACAO_TRIBUTARIA_PIS",
    .Lumio = TCaminho{
        .Recurso = {"situacoesTributariasPis/maxCodAtualizacao/empresa/", "situacoesTributariasPis"},
        .TextoAbertura = "Atualizando situacao tributária Lumio... Empresa: ",
        .TextoFechamento = "Situações tributárias atualizadas. MaxCodAtualizacao: ",
        .Sql = "      SELECT PIS.PIS_CODIGO,             PIS.PIS_DESCRICAO,             PIS.PIS_CST,"
               "             PIS.PIS_MODO_CALCULO,             PIS.PIS_ALIQUOTA_VALOR,"
               "             PIS.COD_ATUALIZACAO        from SITUACAO_TRIBUTARIA_PIS PIS"
               "       where EMPRESA = :EMPRESA         and COD_ATUALIZACAO > :COD_ATUALIZACAO"
               "    order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) { MontarContribuicao(L, E, NomesPis()); },
    },
};

constexpr TEntidade SITUACAO_TRIBUTARIA_COFINS{
    .Nome = "Situações tributárias COFINS",
    .Tabela = "SITUACAO_TRIBUTARIA_COFINS",
    .Lumio = TCaminho{
        .Recurso = {"situacoesTributariasCofins/maxCodAtualizacao/empresa/", "situacoesTributariasCofins"},
        .TextoAbertura = "Atualizando situacao tributária cofins Lumio... Empresa: ",
        .TextoFechamento = "Situações tributárias cofins atualizadas. MaxCodAtualizacao: ",
        .Sql = "      SELECT COFINS.COFINS_CODIGO,             COFINS.COFINS_DESCRICAO,"
               "             COFINS.COFINS_CST,             COFINS.COFINS_MODO_CALCULO,"
               "             COFINS.COFINS_ALIQUOTA_VALOR,             COFINS.COD_ATUALIZACAO"
               "        from SITUACAO_TRIBUTARIA_COFINS COFINS       where EMPRESA = :EMPRESA"
               "         and COD_ATUALIZACAO > :COD_ATUALIZACAO    order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) { MontarContribuicao(L, E, NomesCofins()); },
    },
};

constexpr TEntidade NCM_IBPT{
    .Nome = "NCM/IBPT",
    .Tabela = "NCM_IBPT",
    .Lumio = TCaminho{
        .Recurso = {"ncmIbpt/maxCodAtualizacao/empresa/", "ncmIbpt"},
        .TextoAbertura = "Atualizando ncm ibpt Lumio... Empresa: ",
        .TextoFechamento = "Ncm Ibpt atualizados. MaxCodAtualizacao: ",
        .Sql = "   select N.NCM,          N.IBPT_ALIQUOTA_NACIONAL,          N.IBPT_ALIQUOTA_IMPORTACAO,"
               "          N.IBPT_ALIQUOTA_ESTADUAL,          N.IBPT_ALIQUOTA_MUNICIPAL,"
               "          N.COD_ATUALIZACAO     from NCM_IBPT N    where EMPRESA = :EMPRESA"
               "      and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          // A code, not a number: leading zeros matter.
          L.Texto("ncm", "NCM");
          L.Decimal("ibptAliquotaNacional", "IBPT_ALIQUOTA_NACIONAL");
          L.Decimal("ibptAliquotaImportacao", "IBPT_ALIQUOTA_IMPORTACAO");
          L.Decimal("ibptAliquotaEstadual", "IBPT_ALIQUOTA_ESTADUAL");
          L.Decimal("ibptAliquotaMunicipal", "IBPT_ALIQUOTA_MUNICIPAL");
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

// No COD_ATUALIZACAO: a change is detected by the MD5 digest of the
// company's options row (sync/opcoes.cc).
constexpr TEntidade OPCOES{
    .Nome = "Opções",
    .Tabela = "OPCOES",
    .Lumio = TCaminho{
        .Recurso = {"opcoes/CodigoMd5/empresa/", "opcoes"},
        .TextoAbertura = "Atualizando opções Lumio... Empresa: ",
        .TextoFechamento = "Opções Lumio atualizadas.",
        .Sql = "   select O.CLI_COD_CONSUMIDOR,\r\n"
               "          O.VEN_FP_ENTRADA,\r\n"
               "          O.VEN_FP_DEMAIS \r\n"
               "     from OPCOES O\r\n"
               "    where EMPRESA = :EMPRESA\r\n"
               " order by EMPRESA\r\n",
        .ExecutarProprio = ExecutarOpcoes,
        .Leitura = "leitura das opções",
    },
};

}  // namespace

// ---- the passes -------------------------------------------------------------

const TPassos& PassosServico() {
  static const TPassos passos{
      .Quenda =
          {
              &PRODUTOS,
              &CLIENTES,
              &CONTAS_RECEBER,
              &CONDICOES_PAGTO,
              &FORMAS_PAGTO,
              &OPERACOES_FISCAIS,
              &NF_SAIDA,
          },
      .Lumio =
          {
              &CLIENTES,
              &SITUACAO_TRIBUTARIA,
              &SITUACAO_TRIBUTARIA_PIS,
              &SITUACAO_TRIBUTARIA_COFINS,
              &OPERACOES_FISCAIS,
              &FORMAS_PAGTO,
              &CONDICOES_PAGTO,
              &REPRESENTANTES,
              &NCM_IBPT,
              &PRODUTOS,
              &PRODUTOS_UNIDADES_COMERCIAIS,
              &OPCOES,
          },
  };
  return passos;
}

const std::vector<const TEntidade*>& Entidades() {
  static const std::vector<const TEntidade*> entidades = [] {
    std::vector<const TEntidade*> todas;
    for (TNuvem nuvem : {TNuvem::Quenda, TNuvem::Lumio}) {
      for (const TEntidade* entidade : PassosServico().De(nuvem))
        if (std::find(todas.begin(), todas.end(), entidade) == todas.end()) todas.push_back(entidade);
    }
    return todas;
  }();
  return entidades;
}

const TEntidade& EntidadeDaTabela(const std::string& ATabela) {
  for (const TEntidade* entidade : Entidades())
    if (ATabela == entidade->Tabela) return *entidade;
  throw EBorvanErro("Nenhuma entidade lê a tabela " + ATabela);
}

}  // namespace borvan
