// Helpers of the Windows platform tests: child processes, files shared
// with a running program, and the child modes of the test executable (a
// program in a directory of its own, a service). Temporary directories are
// the shared suites' (tests/diretorio_temporario.h).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/diretorio_temporario.h"

namespace borvan::teste {

// This test executable's own path.
std::filesystem::path ExecutavelDoTeste();

// The whole file; empty when it cannot be read. Opens it sharing
// everything, so a writer is never disturbed.
std::string LerCompartilhado(const std::filesystem::path& AArquivo);
// Appends one line, sharing the file with readers.
void AcrescentarLinha(const std::filesystem::path& AArquivo, const std::string& ALinha);

struct TResultadoFilho {
  DWORD CodigoSaida = 0;
  std::string Saida;  // standard output and error
};
// Runs AExecutavel with AArgumentos and waits for it (ATempoMs at most,
// then it is killed and the exit code is WAIT_TIMEOUT).
TResultadoFilho ExecutarFilho(const std::filesystem::path& AExecutavel, const std::wstring& AArgumentos,
                              DWORD ATempoMs = 60000);

// Child modes, chosen by main before the tests run.
// "--ambiente-filho": the program's view of its own directory, printed.
int ExecutarFilhoAmbiente();
// "--segurar-arquivo CAMINHO MS": holds the file open without sharing for
// MS milliseconds (what an editor or a backup would do to the log); says
// "segurando" on standard output once it holds it.
int SegurarArquivo(const std::wstring& ACaminho, DWORD AMilissegundos);
// "--requisitar URL": one GET through the platform's HTTP client; prints
// "codigo=N" or "erro=MESSAGE".
int Requisitar(const std::string& AUrl);
// "--mensagens-eventos ARQUIVO TEXTO": the text Event Viewer shows for an
// entry of each type carrying TEXTO, from the message table of the module
// ARQUIVO; one line "erro=...", "aviso=...", "informacao=..." each.
int MensagensEventos(const std::wstring& AArquivo, const std::string& ATexto);
// "--confiar-certificado ARQUIVO": adds the DER certificate in ARQUIVO to
// the machine's trusted roots (of a throw-away wine prefix).
int ConfiarCertificado(const std::wstring& AArquivo);
// The executable copied as KNomeServico runs as a service for the tests.
inline constexpr const char* KNomeServico = "servico_teste.exe";
int ExecutarServicoTeste();

}  // namespace borvan::teste
