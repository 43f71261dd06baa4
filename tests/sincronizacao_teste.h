// A fixture for synchronizer tests: a throw-away database, both stand-in
// clouds answering in memory (recording every request), the log in a
// temporary executable directory, a fixed clock, one company and the
// connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/cliente_nuvem.h"
#include "db/conexao.h"
#include "sync/empresa.h"
#include "support/log.h"
#include "sync/sincronizador.h"
#include "tests/ambiente_teste.h"
#include "tests/banco_teste.h"
#include "tests/diretorio_temporario.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan::teste {

using borvan::TRequisicaoRecebida;
using borvan::TRespostaNuvem;

// The fixture's "now", unless a test sets another: no test depends on the
// day it runs.
inline constexpr TDataHora KAgoraTeste{2024, 3, 15, 10, 0, 0, 0};

class TSincronizacaoTeste : public ::testing::Test {
 protected:
  TSincronizacaoTeste()
      : Ambiente(Diretorio.Caminho()),
        Quenda(TNuvem::Quenda),
        Lumio(TNuvem::Lumio),
        Http(Quenda, Lumio),
        Nuvem{Ambiente, Http},
        Conexao(Ambiente,
                (Banco.GravarDefinicao(Diretorio.Arquivo("ConnectionDefs.ini")),
                 Diretorio.Arquivo("ConnectionDefs.ini")),
                "Borvan", "sysdba", "quillfern"),
        Log(Ambiente) {
    Ambiente.DefinirAgora(KAgoraTeste);
    Quenda.GravarRequisicoes(true);
    Lumio.GravarRequisicoes(true);
    Empresa.Id = "emp-7";
    Empresa.GrupoId = "grupo-3";
    Empresa.LocalId = 1;
  }

  // The run of the entity of ATabela towards ANuvem, for AEmpresa (the
  // fixture's company unless given).
  void Sincronizar(const std::string& ATabela, TNuvem ANuvem) { Sincronizar(ATabela, ANuvem, Empresa); }
  void Sincronizar(const std::string& ATabela, TNuvem ANuvem, TEmpresa& AEmpresa) {
    TSincronizador(Conexao, AEmpresa, Log, Nuvem).Executar(EntidadeDaTabela(ATabela), ANuvem);
  }
  // AEmpresa's mark of the entity of ATabela.
  static int32_t& Marca(TEmpresa& AEmpresa, const std::string& ATabela) {
    return AEmpresa.Marca(EntidadeDaTabela(ATabela));
  }

  // The log's lines, without their "hh:mm:ss - " prefix.
  std::vector<std::string> LinhasLog() const {
    std::vector<std::string> linhas;
    std::string texto = LerArquivo(Log.GetFullFileName());
    size_t inicio = 0;
    while (inicio < texto.size()) {
      size_t fim = texto.find("\r\n", inicio);
      if (fim == std::string::npos) fim = texto.size();
      std::string linha = texto.substr(inicio, fim - inicio);
      linhas.push_back(linha.size() > 11 ? linha.substr(11) : linha);
      inicio = fim + 2;
    }
    return linhas;
  }

  // The requests of one cloud with the given method.
  static std::vector<TRequisicaoRecebida> Filtrar(const TNuvemLocal& ANuvem,
                                                  const std::string& AMetodo) {
    std::vector<TRequisicaoRecebida> resultado;
    for (auto& requisicao : ANuvem.Requisicoes()) {
      if (requisicao.Metodo == AMetodo) resultado.push_back(requisicao);
    }
    return resultado;
  }

  // The "codAtualizacao" of every object of every POST, per post.
  static std::vector<std::vector<int>> Lotes(const std::vector<TRequisicaoRecebida>& APosts) {
    std::vector<std::vector<int>> lotes;
    for (const auto& post : APosts) {
      std::vector<int> codigos;
      for (const auto& objeto : nlohmann::json::parse(post.Corpo)) {
        codigos.push_back(objeto["codAtualizacao"].get<int>());
      }
      lotes.push_back(codigos);
    }
    return lotes;
  }

  // Inserts each case's Valores as a row of company 1 into ATabela, the
  // last case first, so that a body in the cases' order shows the rows
  // going out by COD_ATUALIZACAO; returns that body, the array of the
  // cases' Objeto texts.
  template <class TCaso, size_t N>
  std::string InserirDoUltimoAoPrimeiro(const std::string& ATabela, const TCaso (&ACasos)[N]) {
    for (size_t i = N; i-- > 0;) {
      Banco.Executar("insert into " + ATabela + " values (1, " + ACasos[i].Valores + ")");
    }
    std::string corpo;
    for (const TCaso& caso : ACasos) corpo += (corpo.empty() ? "[" : ",") + std::string(caso.Objeto);
    return corpo + "]";
  }

  // ADe, ADe + 1, ..., AAte.
  static std::vector<int> Sequencia(int ADe, int AAte) {
    std::vector<int> valores;
    for (int i = ADe; i <= AAte; ++i) valores.push_back(i);
    return valores;
  }

  TDiretorioTemporario Diretorio;
  TAmbienteTeste Ambiente;
  TBancoTeste Banco;
  TNuvemLocal Quenda;
  TNuvemLocal Lumio;
  TFabricaHttpMemoria Http;
  TAcessoNuvem Nuvem;
  TConexao Conexao;
  TLog Log;
  TEmpresa Empresa;
};

}  // namespace borvan::teste
