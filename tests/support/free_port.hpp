#pragma once
// A loopback port that nothing listens on, for a server a test starts itself.
//
// It is taken from below the kernel's ephemeral range: a port from inside that range can be
// handed to some other test's outbound connection between this call and the server's listen,
// and the server then cannot listen. Within one process no port is handed out twice.
namespace vesk_test {

int unused_loopback_port();

}  // namespace vesk_test
