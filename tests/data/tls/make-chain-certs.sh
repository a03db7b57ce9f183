#!/bin/sh
# Makes the certificate chains of this folder that test how the host link
# judges a chain with validity-date faults above the host's certificate.
# Signs with the test CA beside it (ca.pem, ca.key), which it leaves as it
# is; make-certs.sh runs it after making a new test CA.
#
#   int-expired.pem          intermediate CA signed by the test CA, expired
#                            (valid 2020-01-01 to 2021-01-01 only)
#   int-future.pem           intermediate CA signed by the test CA, not yet
#                            valid (2090-01-01 to 2091-01-01)
#   leaf-under-expired-int   127.0.0.1 / localhost signed by int-expired,
#                            followed by int-expired: only dates are wrong
#   forged-under-expired-int 127.0.0.1 / localhost naming int-expired as its
#                            issuer but signed by another key, followed by
#                            the real int-expired
#   forged-under-future-int  the same with int-future
#   forged-under-ca          127.0.0.1 / localhost naming the test CA as its
#                            issuer but signed by another key
#
# Each .pem goes with a .key (the same host key for all of them). The
# forgeries carry no authority key identifier, so that a chain is built
# from the names alone. The intermediates' keys are not kept.
#
# Usage: tests/data/tls/make-chain-certs.sh   (writes beside itself; needs openssl)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
days=8000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/openssl.cnf" <<'CNF'
[ req ]
distinguished_name = dn
prompt             = no
[ dn ]
CN = unused

[ v3_int ]
basicConstraints       = critical, CA:TRUE
keyUsage               = critical, keyCertSign, cRLSign
subjectKeyIdentifier   = hash
authorityKeyIdentifier = keyid

[ v3_server ]
basicConstraints       = critical, CA:FALSE
keyUsage               = critical, digitalSignature, keyEncipherment
extendedKeyUsage       = serverAuth
subjectAltName         = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier   = hash
authorityKeyIdentifier = keyid

[ v3_forged ]
basicConstraints       = critical, CA:FALSE
keyUsage               = critical, digitalSignature, keyEncipherment
extendedKeyUsage       = serverAuth
subjectAltName         = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier   = none
authorityKeyIdentifier = none

[ ca ]
default_ca = test_ca
[ test_ca ]
database        = WORK/index.txt
serial          = WORK/serial
new_certs_dir   = WORK
certificate     = HERE/ca.pem
private_key     = HERE/ca.key
default_md      = sha256
policy          = any
unique_subject  = no
copy_extensions = none
preserve        = yes
[ any ]
organizationName = optional
commonName       = supplied
CNF
sed -i "s|WORK|$work|g; s|HERE|$here|g" "$work/openssl.cnf"
export OPENSSL_CONF="$work/openssl.cnf"
: >"$work/index.txt"
echo 3001 >"$work/serial"

run() {
  if ! "$@" 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    echo "make-chain-certs.sh: failed: $*" >&2
    exit 1
  fi
}

# request NAME SUBJECT [KEY]: signing request $work/NAME.csr (new key
# $work/NAME.key unless KEY is given)
request() {
  if [ $# -ge 3 ]; then
    run openssl req -new -key "$3" -sha256 -config "$work/openssl.cnf" -subj "$2" -out "$work/$1.csr"
  else
    run openssl req -new -newkey rsa:2048 -noenc -sha256 -config "$work/openssl.cnf" \
      -subj "$2" -keyout "$work/$1.key" -out "$work/$1.csr"
  fi
}

# intermediate NAME SUBJECT START END: signed by the test CA
intermediate() {
  request "$1" "$2"
  run openssl ca -batch -notext -config "$work/openssl.cnf" -extensions v3_int \
    -startdate "$3" -enddate "$4" -in "$work/$1.csr" -out "$work/$1.pem"
}

# leaf NAME ISSUER_CERT ISSUER_KEY EXTENSIONS: the host key's certificate
leaf() {
  run openssl x509 -req -sha256 -days "$days" -in "$work/host.csr" \
    -CA "$2" -CAkey "$3" -set_serial "$(date +%s%N | cut -c1-15)" \
    -extfile "$work/openssl.cnf" -extensions "$4" -out "$work/$1.pem"
}

# forger SUBJECT: a self-signed stand-in with SUBJECT and the forger's key,
# whose only use is to put SUBJECT into a forged certificate's issuer
forger() {
  run openssl req -x509 -new -key "$work/forger.key" -sha256 -days 1 \
    -config "$work/openssl.cnf" -subj "$1" -out "$work/forger.pem"
}

run openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/forger.key"
request host "/O=Vekora Test/CN=127.0.0.1"

int_expired_subject="/O=Vekora Test/CN=Vekora Test Intermediate 2020"
int_future_subject="/O=Vekora Test/CN=Vekora Test Intermediate 2090"
intermediate int-expired "$int_expired_subject" 20200101000000Z 20210101000000Z
intermediate int-future "$int_future_subject" 20900101000000Z 20910101000000Z

leaf leaf-under-expired-int "$work/int-expired.pem" "$work/int-expired.key" v3_server
forger "$int_expired_subject"
leaf forged-under-expired-int "$work/forger.pem" "$work/forger.key" v3_forged
forger "$int_future_subject"
leaf forged-under-future-int "$work/forger.pem" "$work/forger.key" v3_forged
forger "/O=Vekora Test/CN=Vekora Test CA"
leaf forged-under-ca "$work/forger.pem" "$work/forger.key" v3_forged

# The genuine chain verifies once the dates are set aside; no forgery does.
ca="$here/ca.pem"
run openssl verify -CAfile "$ca" -untrusted "$work/int-expired.pem" -no_check_time \
  "$work/leaf-under-expired-int.pem" >/dev/null
for f in expired:forged-under-expired-int future:forged-under-future-int; do
  if openssl verify -CAfile "$ca" -untrusted "$work/int-${f%%:*}.pem" -no_check_time \
    "$work/${f#*:}.pem" >/dev/null 2>&1; then
    echo "make-chain-certs.sh: ${f#*:} verifies" >&2
    exit 1
  fi
done
if openssl verify -CAfile "$ca" -no_check_time "$work/forged-under-ca.pem" >/dev/null 2>&1; then
  echo "make-chain-certs.sh: forged-under-ca verifies" >&2
  exit 1
fi

cp "$work/int-expired.pem" "$work/int-future.pem" "$here/"
for name in leaf-under-expired-int forged-under-expired-int forged-under-future-int forged-under-ca; do
  case $name in
    *expired-int) chain="$work/int-expired.pem" ;;
    *future-int) chain="$work/int-future.pem" ;;
    *) chain= ;;
  esac
  cat "$work/$name.pem" $chain >"$here/$name.pem"
  cp "$work/host.key" "$here/$name.key"
done
chmod 644 "$here"/*.pem "$here"/*.key
echo "make-chain-certs.sh: certificates written to $here"
