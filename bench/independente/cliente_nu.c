/* Cliente nu: manda ao jogo falso o mesmo pedido HTTP que o programa manda (bytes capturados),
   tantas vezes quanto pedido por linha na entrada padrão ("N\n"), um por vez, reaproveitando a
   conexão quando o jogo a mantém. A cada lote responde "ok <total> <utime_us> <stime_us>". */
#include "comum.h"

int main(int argc, char **argv) {
    if (argc < 5) { fprintf(stderr, "uso: %s pedido.bin origem destino porta\n", argv[0]); return 2; }
    FILE *f = fopen(argv[1], "rb");
    if (!f) { perror(argv[1]); return 2; }
    static char req[65536];
    size_t n = fread(req, 1, sizeof req, f);
    fclose(f);
    int porta = atoi(argv[4]);
    int fd = -1;
    long total = 0, falhas = 0;
    char linha[64];
    while (fgets(linha, sizeof linha, stdin)) {
        long k = atol(linha);
        for (long i = 0; i < k; i++) {
            if (pedir(&fd, argv[2], argv[3], porta, req, n) == 0) total++; else falhas++;
        }
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        printf("ok %ld %ld %ld %ld\n", total, falhas,
               (long)ru.ru_utime.tv_sec * 1000000L + ru.ru_utime.tv_usec,
               (long)ru.ru_stime.tv_sec * 1000000L + ru.ru_stime.tv_usec);
        fflush(stdout);
    }
    return 0;
}
