/* The two calls libpcap's file reading makes into its packet filter compiler, which the MinGW build of
 * the bench host leaves out (it needs a parser generator and is never used: decode filters by UDP port
 * itself). Releasing a program is what it is everywhere; installing one is refused. */
#include <config.h>

#include <stdlib.h>

#include "pcap-int.h"

void pcap_freecode(struct bpf_program* program) {
    program->bf_len = 0;
    free(program->bf_insns);
    program->bf_insns = NULL;
}

int install_bpf_program(pcap_t* p, struct bpf_program* fp) {
    (void)fp;
    pcap_strlcpy(p->errbuf, "packet filters are not part of this build", PCAP_ERRBUF_SIZE);
    return -1;
}
