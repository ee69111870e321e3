/* Peças comuns do cliente nu e do retransmissor: conexão TCP com endereço de origem
   escolhido (para o jogo falso separar os pisos do programa) e leitura de uma resposta HTTP/1.1. */
#ifndef COMUM_H
#define COMUM_H
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

static int conectar(const char *origem, const char *destino, int porta) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int um = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    if (origem && *origem) {
        /* a porta de origem fica para o connect escolher, como num cliente sem bind */
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &um, sizeof um);
        struct sockaddr_in o = {0};
        o.sin_family = AF_INET;
        inet_pton(AF_INET, origem, &o.sin_addr);
        if (bind(fd, (struct sockaddr *)&o, sizeof o) < 0) { close(fd); return -1; }
    }
    struct sockaddr_in d = {0};
    d.sin_family = AF_INET;
    d.sin_port = htons((unsigned short)porta);
    inet_pton(AF_INET, destino, &d.sin_addr);
    if (connect(fd, (struct sockaddr *)&d, sizeof d) < 0) { close(fd); return -1; }
    return fd;
}

static int escrever_tudo(int fd, const char *p, size_t n) {
    while (n) {
        ssize_t k = write(fd, p, n);
        if (k < 0) { if (errno == EINTR) continue; return -1; }
        p += k; n -= (size_t)k;
    }
    return 0;
}

/* Lê uma resposta inteira (cabeçalho + Content-Length bytes). Devolve 1 se o servidor
   pediu para fechar, 0 se a conexão segue, -1 em erro/EOF antes da resposta completa. */
static int ler_resposta(int fd) {
    char buf[8192];
    size_t tem = 0;
    char *fim = NULL;
    while (!fim) {
        if (tem == sizeof buf) return -1;
        ssize_t k = read(fd, buf + tem, sizeof buf - tem);
        if (k <= 0) { if (k < 0 && errno == EINTR) continue; return -1; }
        tem += (size_t)k;
        buf[tem < sizeof buf ? tem : sizeof buf - 1] = 0;
        fim = memmem(buf, tem, "\r\n\r\n", 4);
    }
    size_t cab = (size_t)(fim - buf) + 4;
    long corpo = 0;
    int fechar = 0;
    for (char *l = buf; l < fim;) {
        char *nl = memmem(l, (size_t)(fim - l) + 2, "\r\n", 2);
        if (!nl) break;
        if (strncasecmp(l, "Content-Length:", 15) == 0) corpo = strtol(l + 15, NULL, 10);
        if (strncasecmp(l, "Connection:", 11) == 0 && memmem(l, (size_t)(nl - l), "close", 5)) fechar = 1;
        l = nl + 2;
    }
    long falta = corpo - (long)(tem - cab);
    while (falta > 0) {
        ssize_t k = read(fd, buf, sizeof buf);
        if (k <= 0) { if (k < 0 && errno == EINTR) continue; return -1; }
        falta -= k;
    }
    return fechar;
}

/* Envia um pedido e lê a resposta, abrindo conexão nova quando preciso.
   *fd é -1 sem conexão. Tenta de novo uma vez se a conexão guardada já tinha morrido. */
static int pedir(int *fd, const char *origem, const char *destino, int porta, const char *req, size_t n) {
    for (int tentativa = 0; tentativa < 2; tentativa++) {
        int nova = 0;
        if (*fd < 0) { *fd = conectar(origem, destino, porta); nova = 1; if (*fd < 0) return -1; }
        int r = escrever_tudo(*fd, req, n) == 0 ? ler_resposta(*fd) : -1;
        if (r < 0) { close(*fd); *fd = -1; if (nova) return -1; continue; }
        if (r == 1) { close(*fd); *fd = -1; }
        return 0;
    }
    return -1;
}
#endif
