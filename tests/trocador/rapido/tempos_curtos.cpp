// The swapper's test build: the same program with short waits, so a run's tests take seconds.
#include "trocador/troca.hpp"

const trocador::Tempos trocador::TEMPOS{
    /*espera_total=*/1.0, /*pausa=*/0.02, /*espera_fechar=*/1.0,
    /*espera_confirmacao=*/30, /*folga_apos_fechar=*/0.01, /*espera_fim_nova=*/5};
