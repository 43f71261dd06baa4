; The Windows installer of BorvanService. makensis is given VERSAO,
; EXECUTAVEL, FBCLIENT, EXEMPLO, LEIAME, ICONE, PLUGINS (where
; BorvanInstalador.dll is) and SAIDA (packaging/windows/CMakeLists.txt
; does it).
;
; Over an earlier installation it stops the service first, waiting for the
; cycle in progress, and keeps ConnectionDefs.ini, the log and
; Eh.Programador. It puts the files in place and registers the service,
; then writes ConnectionDefs.ini from the server and database asked for
; (on a page, or /SERVIDOR= and /BANCO= in a silent install), runs
; BorvanService.exe /CHECK and starts the service when the check passes.
; Exit codes: 0 installed and started; 2 installed, not started because
; /CHECK failed; anything else, failed.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!addplugindir /amd64-unicode "${PLUGINS}"

!define SERVICO "BorvanSistemas"
!define CHAVE_REMOVER "Software\Microsoft\Windows\CurrentVersion\Uninstall\BorvanService"
!define INI "$INSTDIR\ConnectionDefs.ini"
!define LOG_INSTALADOR "$INSTDIR\Instalador.log"
!define RELATORIO "$PLUGINSDIR\verificacao.txt"
!define SAIDA_INICIADO 0
!define SAIDA_NAO_INICIADO 2
!define SAIDA_FALHOU 3

Name "BorvanService ${VERSAO}"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\Borvan"
BrandingText "BorvanService ${VERSAO}"
VIProductVersion "${VERSAO}"
VIAddVersionKey /LANG=1046 "ProductName" "BorvanService"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do BorvanService"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "CompanyName" "Borvan Sistemas Ltda"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Borvan Sistemas Ltda"

Var Atualizacao   ; 1 over an earlier installation
Var Registrado    ; the service's state found: "ausente" when not registered
Var Servidor
Var Banco
Var Verificacao   ; /CHECK's exit code
Var Falha         ; its first failure
Var OQueFazer     ; and what to do about it
Var Partida       ; "ok", or why the service did not start
Var CampoServidor
Var CampoBanco

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE PularSeAtualizacao
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
Page custom PaginaBanco SairPaginaBanco
Page custom PaginaResultado
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
  SetRegView 64
  InitPluginsDir
  ; An upgrade goes where the earlier version is.
  ReadRegStr $0 HKLM "${CHAVE_REMOVER}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\BorvanService.exe"
    StrCpy $INSTDIR $0
    StrCpy $Atualizacao 1
  ${EndIf}
FunctionEnd

Function PularSeAtualizacao
  ${If} $Atualizacao == 1
    Abort
  ${EndIf}
FunctionEnd

; Registrar TEXTO: a line in the details and in Instalador.log.
!macro Registrar TEXTO
  DetailPrint "${TEXTO}"
  BorvanInstalador::Registrar "${LOG_INSTALADOR}" "${TEXTO}"
!macroend

; Falhar TEXTO: the installation stops, saying why.
!macro Falhar TEXTO
  !insertmacro Registrar "${TEXTO}"
  MessageBox MB_ICONSTOP "${TEXTO}" /SD IDOK
  Abort
!macroend

Section "BorvanService"
  SetRegView 64
  ; Until the end says otherwise, the installation failed.
  SetErrorLevel ${SAIDA_FALHOU}
  CreateDirectory "$INSTDIR"
  !insertmacro Registrar "BorvanService ${VERSAO}: instalação em $INSTDIR"

  ; The executable and fbclient.dll are replaced only once the service
  ; has stopped: a cycle in progress ends first, as with "net stop".
  BorvanInstalador::EstadoServico "${SERVICO}"
  Pop $Registrado
  ${If} $Registrado != "ausente"
  ${AndIf} $Registrado != "parado"
    !insertmacro Registrar "Parando o serviço ${SERVICO} (o ciclo em andamento termina antes)..."
    BorvanInstalador::PararServico "${SERVICO}"
    Pop $0
    ${If} $0 != "ok"
      !insertmacro Falhar "Não foi possível parar o serviço ${SERVICO}: $0"
    ${EndIf}
  ${EndIf}

  ; ConnectionDefs.ini, the log and Eh.Programador are the administrator's:
  ; never touched here.
  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=BorvanService.exe" "${EXECUTAVEL}"
  File "/oname=fbclient.dll" "${FBCLIENT}"
  File "/oname=ConnectionDefs.ini.example" "${EXEMPLO}"
  File "/oname=README.md" "${LEIAME}"
  WriteUninstaller "$INSTDIR\Desinstalar.exe"
  ${If} ${Errors}
    !insertmacro Falhar "Não foi possível gravar os arquivos em $INSTDIR."
  ${EndIf}

  WriteRegStr HKLM "${CHAVE_REMOVER}" "DisplayName" "BorvanService"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "Publisher" "Borvan Sistemas Ltda"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "DisplayIcon" "$INSTDIR\BorvanService.exe,0"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKLM "${CHAVE_REMOVER}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKLM "${CHAVE_REMOVER}" "NoModify" 1
  WriteRegDWORD HKLM "${CHAVE_REMOVER}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${CHAVE_REMOVER}" "EstimatedSize" $0

  ; Registered anew by the executable in place, so the registration (the
  ; event sources' message file among it) is the new version's. A service
  ; just removed may still be on its way out for a moment.
  ${If} $Registrado != "ausente"
    BorvanInstalador::Executar "$INSTDIR\BorvanService.exe" "/UNINSTALL /SILENT" "${LOG_INSTALADOR}" ""
    Pop $0
    Pop $1
    Pop $2
  ${EndIf}
  ${For} $3 1 20
    BorvanInstalador::Executar "$INSTDIR\BorvanService.exe" "/INSTALL /SILENT" "${LOG_INSTALADOR}" ""
    Pop $0
    Pop $1
    Pop $2
    ${IfThen} $0 == 0 ${|} ${ExitFor} ${|}
    Sleep 500
  ${Next}
  ${If} $0 != 0
    !insertmacro Falhar "Não foi possível registrar o serviço ${SERVICO}: $1"
  ${EndIf}
  !insertmacro Registrar "Serviço ${SERVICO} registrado."

  ; Without pages, the configuration comes from the command line.
  ${If} ${Silent}
    Call ConfigurarSemPaginas
  ${EndIf}
SectionEnd

; /SERVIDOR= and /BANCO= over what ConnectionDefs.ini already says; the file
; is written only when one of them was given.
Function ConfigurarSemPaginas
  BorvanInstalador::LerConexao "${INI}"
  Pop $Servidor
  Pop $Banco
  StrCpy $R9 0
  BorvanInstalador::OpcaoLinhaComando "/SERVIDOR"
  Pop $R1
  Pop $R2
  ${If} $R1 == 1
    StrCpy $Servidor $R2
    StrCpy $R9 1
  ${EndIf}
  BorvanInstalador::OpcaoLinhaComando "/BANCO"
  Pop $R1
  Pop $R2
  ${If} $R1 == 1
    StrCpy $Banco $R2
    StrCpy $R9 1
  ${EndIf}
  ${If} $Servidor == ""
    StrCpy $Servidor "localhost"
  ${EndIf}
  ${If} $R9 == 1
    Call GravarConexao
  ${Else}
    !insertmacro Registrar "ConnectionDefs.ini mantido como está (nem /SERVIDOR= nem /BANCO= foram dados)."
  ${EndIf}
  Call VerificarEIniciar
FunctionEnd

Function GravarConexao
  BorvanInstalador::GravarConexao "${INI}" "$INSTDIR\ConnectionDefs.ini.example" "$Servidor" "$Banco"
  Pop $0
  ${If} $0 == "gravado"
    !insertmacro Registrar "ConnectionDefs.ini gravado: Server=$Servidor, Database=$Banco."
  ${ElseIf} $0 == "mantido"
    !insertmacro Registrar "ConnectionDefs.ini mantido: já tinha Server=$Servidor e Database=$Banco."
  ${Else}
    ; /CHECK says what this leaves wrong.
    !insertmacro Registrar "ConnectionDefs.ini não foi gravado: $0"
  ${EndIf}
FunctionEnd

; /CHECK, then the start when it passed; the exit code says which.
Function VerificarEIniciar
  !insertmacro Registrar "Conferindo a instalação (BorvanService.exe /CHECK)..."
  BorvanInstalador::Executar "$INSTDIR\BorvanService.exe" "/CHECK" "${LOG_INSTALADOR}" "${RELATORIO}"
  Pop $Verificacao
  Pop $Falha
  Pop $OQueFazer
  StrCpy $Partida ""
  ${If} $Verificacao != 0
    !insertmacro Registrar "O serviço ${SERVICO} não foi iniciado: a verificação falhou: $Falha"
    SetErrorLevel ${SAIDA_NAO_INICIADO}
    Return
  ${EndIf}
  BorvanInstalador::IniciarServico "${SERVICO}"
  Pop $Partida
  ${If} $Partida == "ok"
    !insertmacro Registrar "O serviço ${SERVICO} está em execução."
    SetErrorLevel ${SAIDA_INICIADO}
  ${Else}
    !insertmacro Registrar "O serviço ${SERVICO} não iniciou: $Partida"
    SetErrorLevel ${SAIDA_FALHOU}
  ${EndIf}
FunctionEnd

Function PaginaBanco
  ; Pre-filled from the file in place, once.
  ${If} $Servidor == ""
    BorvanInstalador::LerConexao "${INI}"
    Pop $Servidor
    Pop $Banco
  ${EndIf}
  ${If} $Servidor == ""
    StrCpy $Servidor "localhost"
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Banco de dados" "O servidor Firebird e o arquivo do banco que o serviço lê."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 20u "Servidor do Firebird: esta máquina (localhost, o nome ou o endereço dela); outra porta na forma servidor/porta."
  Pop $0
  ${NSD_CreateText} 0 21u 100% 12u "$Servidor"
  Pop $CampoServidor
  ${NSD_CreateLabel} 0 42u 100% 10u "Arquivo do banco de dados, como o servidor o vê:"
  Pop $0
  ${NSD_CreateText} 0 54u -62u 12u "$Banco"
  Pop $CampoBanco
  ${NSD_CreateBrowseButton} -58u 53u 58u 14u "Procurar..."
  Pop $0
  ${NSD_OnClick} $0 ProcurarBanco
  ${NSD_CreateLabel} 0 78u 100% 40u "Ao avançar, o instalador grava o ConnectionDefs.ini (só se estes valores mudaram; as outras chaves ficam), confere a instalação com BorvanService.exe /CHECK e, se tudo estiver certo, inicia o serviço."
  Pop $0
  ; The files are in place: going back would not install them again.
  GetDlgItem $0 $HWNDPARENT 3
  EnableWindow $0 0
  nsDialogs::Show
FunctionEnd

Function ProcurarBanco
  ${NSD_GetText} $CampoBanco $0
  nsDialogs::SelectFileDialog open "$0" "Bancos Firebird (*.fdb)|*.fdb|Todos os arquivos (*.*)|*.*"
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $CampoBanco "$0"
  ${EndIf}
FunctionEnd

Function SairPaginaBanco
  ${NSD_GetText} $CampoServidor $Servidor
  ${NSD_GetText} $CampoBanco $Banco
  ${If} $Servidor == ""
  ${OrIf} $Banco == ""
    MessageBox MB_ICONEXCLAMATION "Informe o servidor e o arquivo do banco de dados."
    Abort
  ${EndIf}
  Banner::show "Conferindo a instalação (BorvanService.exe /CHECK)..."
  Call GravarConexao
  Call VerificarEIniciar
  Banner::destroy
FunctionEnd

Function PaginaResultado
  ${If} $Verificacao == 0
  ${AndIf} $Partida == "ok"
    !insertmacro MUI_HEADER_TEXT "Serviço em execução" "A instalação foi conferida e o serviço ${SERVICO} foi iniciado."
    StrCpy $0 "O serviço ${SERVICO} está em execução. O que ele faz fica em $INSTDIR\BorvanService.log; o relatório da verificação está abaixo."
  ${ElseIf} $Verificacao == 0
    !insertmacro MUI_HEADER_TEXT "Serviço parado" "A verificação passou, mas o serviço não iniciou."
    StrCpy $0 "O serviço ${SERVICO} não iniciou: $Partida$\r$\nCorrija e inicie-o com: net start ${SERVICO}"
  ${Else}
    !insertmacro MUI_HEADER_TEXT "Serviço parado" "O serviço foi registrado, mas a verificação encontrou uma falha."
    StrCpy $0 "Falha: $Falha$\r$\nO que fazer: $OQueFazer$\r$\nClique em Voltar para corrigir o servidor ou o banco. Se corrigir por outro caminho, rode num prompt de administrador $\"$INSTDIR\BorvanService.exe$\" /CHECK e, com o resultado bom, net start ${SERVICO}."
  ${EndIf}
  nsDialogs::Create 1018
  Pop $1
  ${NSD_CreateLabel} 0 0 100% 72u "$0"
  Pop $1
  ${NSD_CreateMLText} 0 74u 100% -74u ""
  Pop $1
  ${NSD_Edit_SetReadOnly} $1 1
  BorvanInstalador::MostrarTexto $1 "${RELATORIO}"
  ; Once it runs there is nothing to go back to.
  ${If} $Partida == "ok"
    GetDlgItem $1 $HWNDPARENT 3
    EnableWindow $1 0
  ${EndIf}
  GetDlgItem $1 $HWNDPARENT 1
  SendMessage $1 ${WM_SETTEXT} 0 "STR:Concluir"
  nsDialogs::Show
FunctionEnd

Section "Uninstall"
  SetRegView 64
  ; Stops the service (after its cycle) and removes its registration and
  ; event sources.
  nsExec::Exec '"$INSTDIR\BorvanService.exe" /UNINSTALL /SILENT'
  Pop $0
  ; ConnectionDefs.ini, BorvanService.log and BorvanService.old are the
  ; administrator's, and BorvanService.parados keeps a stall from being
  ; announced again by a reinstalled service: they stay, and so does the
  ; folder that holds them.
  Delete "$INSTDIR\BorvanService.exe"
  Delete "$INSTDIR\fbclient.dll"
  Delete "$INSTDIR\ConnectionDefs.ini.example"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\Eh.Programador"
  Delete "$INSTDIR\Instalador.log"
  Delete "$INSTDIR\Desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${CHAVE_REMOVER}"
SectionEnd
