/* Retransmissor nu, no lugar do programa: lê os quadros do TikFinity falso (WebSocket) e, para
   cada comentário, manda um comando ao jogo falso (POST /v1/server/exec) e espera a resposta. */
#include "comum.h"

static int ler_n(int fd, unsigned char *p, size_t n) {
    while (n) {
        ssize_t k = read(fd, p, n);
        if (k <= 0) { if (k < 0 && errno == EINTR) continue; return -1; }
        p += k; n -= (size_t)k;
    }
    return 0;
}

static void enviar_quadro(int fd, int op, const unsigned char *p, size_t n) {
    unsigned char h[8 + 125];
    if (n > 125) n = 125;
    h[0] = (unsigned char)(0x80 | op);
    h[1] = (unsigned char)(0x80 | n);
    memset(h + 2, 0, 4); /* máscara zero: o conteúdo vai como está */
    memcpy(h + 6, p, n);
    escrever_tudo(fd, (const char *)h, 6 + n);
}

int main(int argc, char **argv) {
    if (argc < 7) { fprintf(stderr, "uso: %s origem ws_ip ws_porta caminho jogo_ip jogo_porta\n", argv[0]); return 2; }
    const char *origem = argv[1];
    int ws = conectar(origem, argv[2], atoi(argv[3]));
    if (ws < 0) { perror("ws"); return 1; }
    char hs[512];
    int hn = snprintf(hs, sizeof hs,
        "GET %s HTTP/1.1\r\nHost: %s:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
        argv[4], argv[2], argv[3]);
    escrever_tudo(ws, hs, (size_t)hn);
    char r[1024]; size_t rn = 0;
    while (!memmem(r, rn, "\r\n\r\n", 4)) {
        ssize_t k = read(ws, r + rn, sizeof r - rn);
        if (k <= 0) { fprintf(stderr, "handshake falhou\n"); return 1; }
        rn += (size_t)k;
    }
    if (!memmem(r, rn, " 101", 4)) { fprintf(stderr, "sem 101\n"); return 1; }
    int jogo = -1;
    int jporta = atoi(argv[6]);
    static unsigned char quadro[1 << 20];
    static char req[4096], corpo[2048];
    for (;;) {
        unsigned char h[2];
        if (ler_n(ws, h, 2) < 0) return 0;
        int op = h[0] & 0x0f;
        uint64_t n = h[1] & 0x7f;
        if (n == 126) { unsigned char e[2]; if (ler_n(ws, e, 2)) return 0; n = ((uint64_t)e[0] << 8) | e[1]; }
        else if (n == 127) { unsigned char e[8]; if (ler_n(ws, e, 8)) return 0; n = 0; for (int i = 0; i < 8; i++) n = (n << 8) | e[i]; }
        if (n >= sizeof quadro) return 1;
        if (ler_n(ws, quadro, (size_t)n)) return 0;
        quadro[n] = 0;
        if (op == 9) { enviar_quadro(ws, 10, quadro, (size_t)n); continue; }
        if (op == 8) return 0;
        if (op != 1) continue;
        /* o bloco é o valor de "comment"; num presente, o nome dele ("giftName") */
        char *c = strstr((char *)quadro, "\"comment\"");
        if (c) c += 9;
        else if ((c = strstr((char *)quadro, "\"giftName\""))) c += 10;
        if (!c) continue;
        c = strchr(c, '"');
        if (!c) continue;
        c++;
        char *fim = strchr(c, '"');
        if (!fim || fim - c > 64) continue;
        int cn = snprintf(corpo, sizeof corpo, "command=fill+~-8+~-1+~-8+~7+~-1+~7+minecraft%%3A%.*s", (int)(fim - c), c);
        int qn = snprintf(req, sizeof req,
            "POST /v1/server/exec HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: %d\r\n\r\n%s", argv[5], jporta, cn, corpo);
        if (pedir(&jogo, origem, argv[5], jporta, req, (size_t)qn) < 0) fprintf(stderr, "jogo falhou\n");
    }
}
