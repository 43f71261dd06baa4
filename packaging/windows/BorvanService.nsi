; The Windows installer of BorvanService. makensis is given VERSAO,
; EXECUTAVEL, FBCLIENT, EXEMPLO, LEIAME and SAIDA (packaging/windows/
; CMakeLists.txt does it).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define CHAVE_REMOVER "Software\Microsoft\Windows\CurrentVersion\Uninstall\BorvanService"

Name "BorvanService ${VERSAO}"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\Borvan"
VIProductVersion "${VERSAO}"
VIAddVersionKey /LANG=1046 "ProductName" "BorvanService"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do BorvanService"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "CompanyName" "Borvan Sistemas Ltda"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Borvan Sistemas Ltda"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "BorvanService"
  SetRegView 64
  ; Over an earlier installation: its service is stopped and unregistered
  ; first, so the executable and fbclient.dll can be replaced.
  IfFileExists "$INSTDIR\BorvanService.exe" 0 arquivos
    ExecWait '"$INSTDIR\BorvanService.exe" /UNINSTALL /SILENT'
    Sleep 1000
  arquivos:
  SetOutPath "$INSTDIR"
  File "/oname=BorvanService.exe" "${EXECUTAVEL}"
  File "/oname=fbclient.dll" "${FBCLIENT}"
  File "/oname=ConnectionDefs.ini.example" "${EXEMPLO}"
  File "/oname=README.md" "${LEIAME}"
  WriteUninstaller "$INSTDIR\Desinstalar.exe"

  WriteRegStr HKLM "${CHAVE_REMOVER}" "DisplayName" "BorvanService"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "Publisher" "Borvan Sistemas Ltda"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CHAVE_REMOVER}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegDWORD HKLM "${CHAVE_REMOVER}" "NoModify" 1
  WriteRegDWORD HKLM "${CHAVE_REMOVER}" "NoRepair" 1

  ; The service is registered but not started: it needs ConnectionDefs.ini.
  ExecWait '"$INSTDIR\BorvanService.exe" /INSTALL /SILENT' $0
  StrCmp $0 0 +3
    MessageBox MB_ICONSTOP "Não foi possível registrar o serviço BorvanSistemas (código $0)." /SD IDOK
    SetErrorLevel 2
SectionEnd

Section "Uninstall"
  SetRegView 64
  ExecWait '"$INSTDIR\BorvanService.exe" /UNINSTALL /SILENT'
  Sleep 1000
  ; ConnectionDefs.ini, BorvanService.log and BorvanService.old are the
  ; administrator's: they stay, and so does the folder that holds them.
  Delete "$INSTDIR\BorvanService.exe"
  Delete "$INSTDIR\fbclient.dll"
  Delete "$INSTDIR\ConnectionDefs.ini.example"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\Eh.Programador"
  Delete "$INSTDIR\Desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${CHAVE_REMOVER}"
SectionEnd
