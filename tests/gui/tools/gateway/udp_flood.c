/* Sends one datagram to an IPv4 address and port as fast as the kernel
 * takes it, in batches of sendmmsg, for the given seconds (at most 10), then
 * prints how many it sent. The flood of the gateway stop tests:
 *
 *   vaxo-test-udp-flood 127.0.0.1 16660 2 00020801
 *
 * Refusals (nothing listening yet, a full buffer) are counted as not sent
 * and the flood goes on; the time bound holds whatever the receiver does. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kBatch = 64, kMaxFrame = 1500 };

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s HOST PORT SECONDS HEX\n", argv[0]);
    return 2;
  }
  struct sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons((unsigned short)atoi(argv[2]));
  if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) {
    fprintf(stderr, "not an IPv4 address: %s\n", argv[1]);
    return 2;
  }
  double seconds = atof(argv[3]);
  if (seconds > 10) seconds = 10;
  unsigned char frame[kMaxFrame];
  size_t length = strlen(argv[4]) / 2;
  if (length > kMaxFrame) length = kMaxFrame;
  for (size_t i = 0; i < length; ++i) {
    const int high = hexDigit(argv[4][2 * i]);
    const int low = hexDigit(argv[4][2 * i + 1]);
    if (high < 0 || low < 0) {
      fprintf(stderr, "not hexadecimal: %s\n", argv[4]);
      return 2;
    }
    frame[i] = (unsigned char)(high << 4 | low);
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    perror("socket");
    return 1;
  }
  struct iovec io = {frame, length};
  struct mmsghdr batch[kBatch];
  memset(batch, 0, sizeof batch);
  for (int i = 0; i < kBatch; ++i) {
    batch[i].msg_hdr.msg_name = &to;
    batch[i].msg_hdr.msg_namelen = sizeof to;
    batch[i].msg_hdr.msg_iov = &io;
    batch[i].msg_hdr.msg_iovlen = 1;
  }
  unsigned long long sent = 0;
  const double end = now() + seconds;
  while (now() < end) {
    const int n = sendmmsg(fd, batch, kBatch, 0);
    if (n > 0) sent += (unsigned long long)n;
  }
  close(fd);
  printf("%llu\n", sent);
  return 0;
}
