// A second broker implementation for the broker output's tests: aedes
// (MQTT 3.1.1 only) on 127.0.0.1 at the port given, in memory. Prints
// "listening <port>" once it takes connections; ends with its parent's stdin.
// With "user:password" as second argument only that user gets in (a wrong
// password is CONNACK 4, no user 5), and the user "reader" with the same
// password gets in but may not publish.
'use strict'

const net = require('net')
const aedes = require('aedes')()

const port = Number(process.argv[2] || 0)
const account = process.argv[3]
if (account) {
  const [user, password] = account.split(':')
  aedes.authenticate = (client, username, given, done) => {
    if (!username) {
      const error = new Error('no user')
      error.returnCode = 5
      return done(error, false)
    }
    if ((username === user || username === 'reader') && String(given) === password) return done(null, true)
    const error = new Error('bad user name or password')
    error.returnCode = 4
    done(error, false)
  }
  aedes.authorizePublish = (client, packet, done) => {
    done(client.id && client._oxelReader ? new Error('may not publish') : null)
  }
  aedes.on('client', (client) => {
    client._oxelReader = false
  })
  aedes.preConnect = (client, packet, done) => {
    client._oxelReader = packet.username === 'reader'
    done(null, true)
  }
}
const server = net.createServer(aedes.handle)
server.listen(port, '127.0.0.1', () => {
  process.stdout.write('listening ' + server.address().port + '\n')
})
server.on('error', (error) => {
  process.stderr.write(String(error) + '\n')
  process.exit(1)
})
process.stdin.on('end', () => process.exit(0))
process.stdin.resume()
