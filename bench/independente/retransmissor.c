/* Retransmissor nu (o piso): lê os quadros de um par (TikFinity ou Streamer.bot
   falso, WebSocket) e, para cada quadro de texto com "event", manda UM comando ao jogo:
   - modo http: POST /v1/server/exec ao jogo Java falso (como o retransmissor.c);
   - modo bedrock: um commandRequest a um jogo Bedrock falso que se ligou a este processo
     (servidor WebSocket em <porta_escuta>), e espera o commandResponse dele.
   O bloco é o valor da chave dada ("comment", "text", ...); sem ela, "stone".
   uso: retransmissor http|bedrock origem ws_ip ws_porta caminho chave jogo_ip jogo_porta */
#include "comum.h"

static int ler_n(int fd, unsigned char *p, size_t n) {
    while (n) {
        ssize_t k = read(fd, p, n);
        if (k <= 0) { if (k < 0 && errno == EINTR) continue; return -1; }
        p += k; n -= (size_t)k;
    }
    return 0;
}

/* lê um quadro inteiro (desmascara se preciso); devolve op ou -1 */
static int ler_quadro(int fd, unsigned char *q, size_t cap, size_t *tam) {
    unsigned char h[2];
    if (ler_n(fd, h, 2) < 0) return -1;
    int op = h[0] & 0x0f;
    uint64_t n = h[1] & 0x7f;
    if (n == 126) { unsigned char e[2]; if (ler_n(fd, e, 2)) return -1; n = ((uint64_t)e[0] << 8) | e[1]; }
    else if (n == 127) { unsigned char e[8]; if (ler_n(fd, e, 8)) return -1; n = 0; for (int i = 0; i < 8; i++) n = (n << 8) | e[i]; }
    unsigned char m[4] = {0, 0, 0, 0};
    if (h[1] & 0x80) { if (ler_n(fd, m, 4)) return -1; }
    if (n >= cap) return -1;
    if (ler_n(fd, q, (size_t)n)) return -1;
    for (uint64_t i = 0; i < n; i++) q[i] ^= m[i & 3];
    q[n] = 0;
    *tam = (size_t)n;
    return op;
}

static void quadro_servidor(int fd, const char *p, size_t n) {
    unsigned char h[4];
    size_t hn;
    h[0] = 0x81;
    if (n < 126) { h[1] = (unsigned char)n; hn = 2; }
    else { h[1] = 126; h[2] = (unsigned char)(n >> 8); h[3] = (unsigned char)n; hn = 4; }
    char buf[8192];
    memcpy(buf, h, hn);
    memcpy(buf + hn, p, n);
    escrever_tudo(fd, buf, hn + n);
}

static void quadro_cliente(int fd, int op, const unsigned char *p, size_t n) {
    unsigned char h[8 + 125];
    if (n > 125) n = 125;
    h[0] = (unsigned char)(0x80 | op);
    h[1] = (unsigned char)(0x80 | n);
    memset(h + 2, 0, 4);
    memcpy(h + 6, p, n);
    escrever_tudo(fd, (const char *)h, 6 + n);
}

int main(int argc, char **argv) {
    if (argc < 9) { fprintf(stderr, "uso: %s http|bedrock origem ws_ip ws_porta caminho chave jogo_ip jogo_porta\n", argv[0]); return 2; }
    int bedrock = strcmp(argv[1], "bedrock") == 0;
    const char *origem = argv[2];
    const char *chave = argv[6];
    int jporta = atoi(argv[8]);
    int jogo = -1;
    if (bedrock) {
        /* o jogo Bedrock falso se liga aqui, como no /connect; só uma conexão */
        int l = socket(AF_INET, SOCK_STREAM, 0), um = 1;
        setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        struct sockaddr_in a = {0};
        a.sin_family = AF_INET; a.sin_port = htons((unsigned short)jporta);
        inet_pton(AF_INET, argv[7], &a.sin_addr);
        if (bind(l, (struct sockaddr *)&a, sizeof a) < 0 || listen(l, 4) < 0) { perror("escuta"); return 1; }
        printf("escutando\n"); fflush(stdout);
        jogo = accept(l, NULL, NULL);
        if (jogo < 0) { perror("accept"); return 1; }
        setsockopt(jogo, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
        char r[2048]; size_t rn = 0;
        while (!memmem(r, rn, "\r\n\r\n", 4)) {
            ssize_t k = read(jogo, r + rn, sizeof r - rn);
            if (k <= 0) return 1;
            rn += (size_t)k;
        }
        /* o jogo falso não confere o Accept */
        const char *ok = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
        escrever_tudo(jogo, ok, strlen(ok));
    }
    int ws = conectar(origem, argv[3], atoi(argv[4]));
    if (ws < 0) { perror("ws"); return 1; }
    char hs[512];
    int hn = snprintf(hs, sizeof hs,
        "GET %s HTTP/1.1\r\nHost: %s:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
        argv[5], argv[3], argv[4]);
    escrever_tudo(ws, hs, (size_t)hn);
    char r[1024]; size_t rn = 0;
    while (!memmem(r, rn, "\r\n\r\n", 4)) {
        ssize_t k = read(ws, r + rn, sizeof r - rn);
        if (k <= 0) { fprintf(stderr, "handshake falhou\n"); return 1; }
        rn += (size_t)k;
    }
    if (!memmem(r, rn, " 101", 4)) { fprintf(stderr, "sem 101\n"); return 1; }
    static unsigned char quadro[1 << 20], resp[1 << 16];
    static char req[4096], corpo[2048], bloco[80];
    char busca[80];
    snprintf(busca, sizeof busca, "\"%s\"", chave);
    unsigned long rid = 0;
    for (;;) {
        size_t n;
        int op = ler_quadro(ws, quadro, sizeof quadro, &n);
        if (op < 0) return 0;
        if (op == 9) { quadro_cliente(ws, 10, quadro, n); continue; }
        if (op == 8) return 0;
        if (op != 1) continue;
        if (!strstr((char *)quadro, "\"event\"")) continue;
        strcpy(bloco, "stone");
        char *c = strstr((char *)quadro, busca);
        if (c) {
            c = strchr(c + strlen(busca), '"');
            if (c) {
                c++;
                char *fim = strchr(c, '"');
                if (fim && fim - c < 64) { memcpy(bloco, c, (size_t)(fim - c)); bloco[fim - c] = 0; }
            }
        }
        if (bedrock) {
            int qn = snprintf(req, sizeof req,
                "{\"header\":{\"version\":1,\"requestId\":\"rel-%lu\",\"messagePurpose\":\"commandRequest\","
                "\"messageType\":\"commandRequest\"},\"body\":{\"version\":1,\"commandLine\":"
                "\"fill ~-8 ~-1 ~-8 ~7 ~-1 ~7 %s\",\"origin\":{\"type\":\"player\"}}}", rid++, bloco);
            quadro_servidor(jogo, req, (size_t)qn);
            size_t rn2;
            if (ler_quadro(jogo, resp, sizeof resp, &rn2) < 0) { fprintf(stderr, "jogo caiu\n"); return 1; }
        } else {
            int cn = snprintf(corpo, sizeof corpo, "command=fill+~-8+~-1+~-8+~7+~-1+~7+minecraft%%3A%s", bloco);
            int qn = snprintf(req, sizeof req,
                "POST /v1/server/exec HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: %d\r\n\r\n%s", argv[7], jporta, cn, corpo);
            if (pedir(&jogo, origem, argv[7], jporta, req, (size_t)qn) < 0) fprintf(stderr, "jogo falhou\n");
        }
    }
}
