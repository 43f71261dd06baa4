#!/usr/bin/env python3
# Draws BorvanService.ico (16, 32 and 48 pixels, 32-bit): a white "B" on a
# blue rounded square. Run once; the icon is kept in the tree.
#   python3 packaging/windows/gerar-icone.py packaging/windows/BorvanService.ico
import struct
import sys

AZUL = (0xA8, 0x5F, 0x1F)  # BGR
BRANCO = (0xFF, 0xFF, 0xFF)
AMOSTRAS = 4  # per axis, for smooth edges


def dentro_quadrado(x, y):
    # A square of side 1 with corners rounded at radius 0.18.
    r = 0.18
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 0 <= x <= 1 and 0 <= y <= 1


def dentro_letra(x, y):
    # The "B": a stem and two bowls, each a ring cut on its left half.
    if 0.28 <= x <= 0.40 and 0.2 <= y <= 0.8:
        return True
    for topo, base in ((0.2, 0.5), (0.5, 0.8)):
        raio = (base - topo) / 2
        centro_y = topo + raio
        if 0.34 <= x <= 0.56 and (topo <= y <= topo + 0.11 or base - 0.11 <= y <= base):
            return True
        if x > 0.56:
            d = ((x - 0.56) ** 2 + (y - centro_y) ** 2) ** 0.5
            if raio - 0.11 <= d <= raio:
                return True
    return False


def imagem(lado):
    linhas = []
    for py in range(lado - 1, -1, -1):  # bottom-up
        linha = b""
        for px in range(lado):
            fundo = letra = 0
            for sy in range(AMOSTRAS):
                for sx in range(AMOSTRAS):
                    x = (px + (sx + 0.5) / AMOSTRAS) / lado
                    y = (py + (sy + 0.5) / AMOSTRAS) / lado
                    if dentro_quadrado(x, y):
                        fundo += 1
                        letra += dentro_letra(x, y)
            total = AMOSTRAS * AMOSTRAS
            alfa = round(255 * fundo / total)
            mistura = letra / fundo if fundo else 0
            cor = [round(a * (1 - mistura) + b * mistura) for a, b in zip(AZUL, BRANCO)]
            linha += bytes(cor + [alfa])
        linhas.append(linha)
    pixels = b"".join(linhas)
    mascara = b"\0" * (((lado + 31) // 32) * 4 * lado)
    cabecalho = struct.pack("<IiiHHIIiiII", 40, lado, lado * 2, 1, 32, 0, len(pixels) + len(mascara), 0, 0, 0, 0)
    return cabecalho + pixels + mascara


def main():
    lados = (16, 32, 48)
    imagens = [imagem(lado) for lado in lados]
    saida = struct.pack("<HHH", 0, 1, len(lados))
    posicao = 6 + 16 * len(lados)
    for lado, dados in zip(lados, imagens):
        saida += struct.pack("<BBBBHHII", lado, lado, 0, 0, 1, 32, len(dados), posicao)
        posicao += len(dados)
    with open(sys.argv[1], "wb") as arquivo:
        arquivo.write(saida + b"".join(imagens))


main()
