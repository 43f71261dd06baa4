#include "sync/sincronizador.h"

#include <limits>

#include "base/erros.h"
#include "db/consulta.h"

namespace borvan {
namespace {

// First load (mark 0) against any later run: the two statements a path
// may run, which differ where the entity puts a first-load window in.
constexpr int32_t MARCA_SEGUINTE = 1;

}  // namespace

std::string SqlMaxCodigoAtualizacao(const TEntidade& AEntidade) {
  return "select MAX(COD_ATUALIZACAO)" + std::string("  from ") + AEntidade.Tabela +
         " where EMPRESA = :EMPRESA" + AEntidade.FiltroMaximo;
}

std::string SqlAlteracaoLocal(const TEntidade& AEntidade) {
  return SqlMaxCodigoAtualizacao(AEntidade) + " and COD_ATUALIZACAO > :COD_ATUALIZACAO";
}

std::string SqlMaximoDesde(const TEntidade& AEntidade) {
  return SqlMaxCodigoAtualizacao(AEntidade) + " and COD_ATUALIZACAO >= :COD_ATUALIZACAO";
}

void AbrirEnvio(TQuery& AQuery, const TCaminho& ACaminho, int32_t ALocalId, int32_t AMarca,
                const TDataHora& AAgora) {
  std::string sql = ACaminho.Instrucao(AMarca, AAgora);
  // Two entities put the limit into the text instead.
  const bool temLimite = sql.find(":COD_ATUALIZACAO") != std::string::npos;
  AQuery.SetSql(std::move(sql));
  AQuery.ParamSmallInt("EMPRESA", ALocalId);
  if (temLimite) AQuery.ParamInteger("COD_ATUALIZACAO", AMarca);
  AQuery.Abrir();
}

std::vector<TInstrucaoSincronizacao> Instrucoes(const TEntidade& AEntidade, TNuvem ANuvem,
                                                const TDataHora& AAgora) {
  const TCaminho* caminho = AEntidade.Caminho(ANuvem);
  if (caminho == nullptr) return {};
  if (caminho->ExecutarProprio != nullptr) return {{caminho->Leitura, caminho->Instrucao(0, AAgora)}};
  std::vector<TInstrucaoSincronizacao> instrucoes{
      {"decisão (linhas acima da marca)", SqlAlteracaoLocal(AEntidade)},
      {"decisão (máximo local)", SqlMaxCodigoAtualizacao(AEntidade)},
  };
  std::string primeiraCarga = caminho->Instrucao(0, AAgora);
  std::string seguintes = caminho->Instrucao(MARCA_SEGUINTE, AAgora);
  if (primeiraCarga == seguintes) {
    instrucoes.push_back({"envio", std::move(seguintes)});
  } else {
    instrucoes.push_back({"envio (primeira carga)", std::move(primeiraCarga)});
    instrucoes.push_back({"envio", std::move(seguintes)});
  }
  return instrucoes;
}

TSincronizador::TSincronizador(TConexao& AConexao, TEmpresa& AEmpresa, TLog& ALog, const TAcessoNuvem& ANuvem)
    : FConexao(AConexao), FEmpresa(AEmpresa), FLog(ALog), FNuvem(ANuvem) {}

void TSincronizador::Executar(const TEntidade& AEntidade, TNuvem ANuvem) {
  const TCaminho* caminho = AEntidade.Caminho(ANuvem);
  if (caminho == nullptr) return;
  if (caminho->ExecutarProprio != nullptr) {
    caminho->ExecutarProprio(*this, AEntidade, ANuvem);
  } else {
    ExecutarLinhas(AEntidade, *caminho, ANuvem);
  }
}

int32_t TSincronizador::MaxCodigoAtualizacaoLocal(const TEntidade& AEntidade) {
  TQuery query(FConexao);
  query.SetSql(SqlMaxCodigoAtualizacao(AEntidade));
  query.ParamSmallInt("EMPRESA", FEmpresa.LocalId);
  query.Abrir();
  return query.Eof() ? 0 : query.Inteiro(0);
}

bool TSincronizador::HaAlteracaoLocal(const TEntidade& AEntidade, int32_t AMarca) {
  // A negative mark stands above a company without rows (whose maximum
  // reads as 0): only the maximum of all rows can tell.
  if (AMarca < 0) return MaxCodigoAtualizacaoLocal(AEntidade) > AMarca;
  // The maximum of the rows above the limit: above the mark exactly when
  // the maximum of all rows is. With mark 0 the answer is not needed, and
  // a limit no 32-bit code passes reads nothing.
  const int32_t limite = AMarca == 0 ? std::numeric_limits<int32_t>::max() : AMarca;
  int32_t acima = 0;
  try {
    TQuery query(FConexao);
    query.Reutilizavel();  // the same text for every company, every tick
    query.SetSql(SqlAlteracaoLocal(AEntidade));
    query.ParamSmallInt("EMPRESA", FEmpresa.LocalId);
    query.ParamInteger("COD_ATUALIZACAO", limite);
    query.Abrir();
    acima = query.Eof() ? 0 : query.Inteiro(0);
  } catch (const EBancoDados&) {
    // The statement failed on an open connection (a missing table or
    // column): the local maximum fails the same way, with the words that
    // name what is missing where it always did.
    if (!FConexao.Aberta()) throw;
    acima = MaxCodigoAtualizacaoLocal(AEntidade);
  }
  return AMarca == 0 || acima > AMarca;
}

void TSincronizador::ExecutarLinhas(const TEntidade& AEntidade, const TCaminho& ACaminho, TNuvem ANuvem) {
  int32_t& marca = FEmpresa.Marca(AEntidade);
  if (marca == 0) {
    const int nuvem = TClienteNuvem(FNuvem, ANuvem).MaxCodigoAtualizacao(ACaminho.Recurso.Consulta, FEmpresa.Id);
    // Not a whole number: ask again next run, say nothing.
    if (nuvem == -1) return;
    marca = nuvem;
  }
  if (!HaAlteracaoLocal(AEntidade, marca)) return;

  FLog.Info(ACaminho.TextoAbertura + FEmpresa.Id);
  EnviarLotes(AEntidade, ACaminho, ANuvem);
  FLog.Info(ACaminho.TextoFechamento + std::to_string(marca));
}

void TSincronizador::EnviarLotes(const TEntidade& AEntidade, const TCaminho& ACaminho, TNuvem ANuvem) {
  int32_t& marca = FEmpresa.Marca(AEntidade);
  TQuery query(FConexao);
  AbrirEnvio(query, ACaminho, FEmpresa.LocalId, marca, FNuvem.Ambiente.Agora());

  TClienteNuvem cliente(FNuvem, ANuvem);
  TJsonEscritor lote;
  TJsonEscritor objeto;  // one row's, written apart to be measured first
  TLinhaJson linha(query, objeto);
  const int codAtualizacao = query.Indice("COD_ATUALIZACAO");
  int32_t ultimo = 0;
  int contagem = 0;
  const auto postar = [&] {
    lote.FinalizarArray();
    if (ACaminho.RegistrarLotes) FLog.Info(lote.Conteudo());
    cliente.Enviar(ACaminho.Recurso.Envio, lote);
    FObjetosEnviados += contagem;
    lote.Limpar();
    contagem = 0;
  };
  while (!query.Eof()) {
    objeto.Limpar();
    objeto.IniciarObjeto();
    linha.ProximaLinha();
    ACaminho.Montar(linha, FEmpresa);
    objeto.FinalizarObjeto();
    // The batch with this row, its comma and the closing bracket.
    if (contagem > 0 && lote.Conteudo().size() + objeto.Conteudo().size() + 2 > TAMANHO_LOTE_BYTES) postar();
    if (contagem == 0) lote.IniciarArray();
    lote.Valor(objeto);
    ++contagem;
    ultimo = query.Inteiro(codAtualizacao);
    query.Proximo();
    if (contagem == TAMANHO_LOTE || query.Eof()) postar();
  }
  marca = ultimo;
}

}  // namespace borvan
