/* What a quiet pause costs the next piece of work on this machine, with no program of ours in it:
 * after each pause, the time to read a file whole and compare it with a copy (what a gift does with
 * its actions file) and to walk 256 KB of data in a chain of dependent loads (memory that was in
 * the caches before the pause). Medians of each pause.
 * uso: frio <arquivo> [vezes por pausa] [pausas em ms...]   (fixe numa CPU com taskset) */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAXIMO (4 << 20)
#define CORRENTE (256 * 1024 / sizeof(size_t))

static double agora_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static long ler(const char *caminho, char *buf) {
  int fd = open(caminho, O_RDONLY);
  if (fd < 0) { perror(caminho); exit(1); }
  long total = 0, n;
  while ((n = read(fd, buf + total, MAXIMO - total)) > 0) total += n;
  close(fd);
  return total;
}

static int menor(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

static double mediana(double *v, int n) {
  qsort(v, n, sizeof *v, menor);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv) {
  if (argc < 2) { fprintf(stderr, "uso: frio <arquivo> [vezes] [pausas em ms...]\n"); return 2; }
  int vezes = argc > 2 ? atoi(argv[2]) : 9;
  static const int padrao[] = {1, 10, 100, 1000, 3000};
  int npausas = argc > 3 ? argc - 3 : (int)(sizeof padrao / sizeof *padrao);
  char *copia = malloc(MAXIMO), *buf = malloc(MAXIMO);
  size_t *cadeia = malloc(CORRENTE * sizeof *cadeia);
  double *t_ler = malloc(vezes * sizeof(double)), *t_cadeia = malloc(vezes * sizeof(double));
  if (!copia || !buf || !cadeia || !t_ler || !t_cadeia || vezes < 1) return 1;
  long tamanho = ler(argv[1], copia);
  /* One random cycle through every slot: no line is prefetched by the walk's order. */
  for (size_t i = 0; i < CORRENTE; i++) cadeia[i] = i;
  srand(7);
  for (size_t i = CORRENTE - 1; i > 0; i--) {
    size_t j = (size_t)rand() % i, t = cadeia[i];
    cadeia[i] = cadeia[j];
    cadeia[j] = t;
  }
  printf("%ld bytes; µs, mediana de %d (ler e comparar | 256 KB em cadeia)\n", tamanho, vezes);
  volatile size_t fim = 0;
  for (int p = 0; p < npausas; p++) {
    int ms = argc > 3 ? atoi(argv[3 + p]) : padrao[p];
    for (int v = 0; v < vezes; v++) {
      usleep((useconds_t)ms * 1000);
      double t0 = agora_us();
      long n = ler(argv[1], buf);
      if (n != tamanho || memcmp(buf, copia, (size_t)n) != 0) { fprintf(stderr, "o arquivo mudou\n"); return 1; }
      double t1 = agora_us();
      size_t k = 0;
      for (size_t i = 0; i < CORRENTE; i++) k = cadeia[k];
      fim = k;
      double t2 = agora_us();
      t_ler[v] = t1 - t0;
      t_cadeia[v] = t2 - t1;
    }
    printf("pausa %5d ms: %7.1f | %7.1f\n", ms, mediana(t_ler, vezes), mediana(t_cadeia, vezes));
  }
  (void)fim;
  return 0;
}
