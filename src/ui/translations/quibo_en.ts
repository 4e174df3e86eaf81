<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
    <context>
        <name>AssistantRSA</name>
        <message>
            <source>Clés RSA (*.RSA)</source>
            <translation>RSA keys (*.RSA)</translation>
        </message>
        <message>
            <source>Tous les fichiers (*)</source>
            <translation>All files (*)</translation>
        </message>
        <message>
            <source>Enregistrer le jeu de clés RSA</source>
            <translation>Save the RSA key set</translation>
        </message>
        <message>
            <source>Abort</source>
            <translation>Abort</translation>
        </message>
        <message>
            <source>Ouvrir un fichier de clés RSA</source>
            <translation>Open an RSA key file</translation>
        </message>
    </context>
    <context>
        <name>GestionnaireFenetres</name>
        <message>
            <source>Arrêter</source>
            <translation>Stop</translation>
        </message>
        <message>
            <source>Veillez Patienter</source>
            <translation>Please wait</translation>
        </message>
    </context>
    <context>
        <name>TBarProg</name>
        <message>
            <source>Veillez Patienter</source>
            <translation>Please wait</translation>
        </message>
    </context>
    <context>
        <name>TDLG_GeneJeudeCles</name>
        <message>
            <source>Assistant de génération de jeux de clés RSA</source>
            <translation>RSA key set generation wizard</translation>
        </message>
        <message>
            <source>Tapez des touches au hasard dans la zone de saisie et déplacez la souris sur l'image : chaque touche et chaque mouvement nourrissent le générateur aléatoire.</source>
            <translation>Type keys at random in the input area and move the mouse over the image: every key and every movement feeds the random generator.</translation>
        </message>
        <message>
            <source>Entrées</source>
            <translation>Entries</translation>
        </message>
        <message>
            <source>Précédent &lt;&lt;</source>
            <translation>&lt;&lt; Previous</translation>
        </message>
        <message>
            <source>Générer</source>
            <translation>Generate</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TDLG_OptionsDeGeneration</name>
        <message>
            <source>Assistant de génération de jeux de clés RSA</source>
            <translation>RSA key set generation wizard</translation>
        </message>
        <message>
            <source>Taille des clés</source>
            <translation>Key size</translation>
        </message>
        <message>
            <source>Exposant public</source>
            <translation>Public exponent</translation>
        </message>
        <message>
            <source>Tests de primalité</source>
            <translation>Primality tests</translation>
        </message>
        <message>
            <source>Conditions sur p et q</source>
            <translation>Conditions on p and q</translation>
        </message>
        <message>
            <source>Taille en bits (512 à 4096)</source>
            <translation>Size in bits (512 to 4096)</translation>
        </message>
        <message>
            <source>Exposant impair imposé</source>
            <translation>Imposed odd exponent</translation>
        </message>
        <message>
            <source>Valeur (décimal, ou hexadécimal après #)</source>
            <translation>Value (decimal, or hexadecimal after #)</translation>
        </message>
        <message>
            <source>Exposant impair calculé</source>
            <translation>Computed odd exponent</translation>
        </message>
        <message>
            <source>Taille bornée (en bits)</source>
            <translation>Bounded size (in bits)</translation>
        </message>
        <message>
            <source>Minimum</source>
            <translation>Minimum</translation>
        </message>
        <message>
            <source>Maximum</source>
            <translation>Maximum</translation>
        </message>
        <message>
            <source>Itérations (5 à 100)</source>
            <translation>Rounds (5 to 100)</translation>
        </message>
        <message>
            <source>(p-1)/2 et (q-1)/2 sont premiers entre eux.</source>
            <translation>(p-1)/2 and (q-1)/2 are coprime.</translation>
        </message>
        <message>
            <source>(p-1)/2 et (q-1)/2 sont premiers (très lent).</source>
            <translation>(p-1)/2 and (q-1)/2 are prime (very slow).</translation>
        </message>
        <message>
            <source>p-1, p+1, q-1, q+1 ont des grands facteurs premiers</source>
            <translation>p-1, p+1, q-1, q+1 have large prime factors</translation>
        </message>
        <message>
            <source>Les 100 premiers bits de p et q comportent des différences</source>
            <translation>The first 100 bits of p and q differ</translation>
        </message>
        <message>
            <source>Ecrire P et Q dans fichier après génération</source>
            <translation>Write P and Q to the file after generation</translation>
        </message>
        <message>
            <source>Défaut</source>
            <translation>Default</translation>
        </message>
        <message>
            <source>&amp;Suivant &gt;&gt;</source>
            <translation>&amp;Next &gt;&gt;</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TDLG_OuvreMac</name>
        <message>
            <source>Voir / modifier le fichier de macros</source>
            <translation>View / edit the macro file</translation>
        </message>
        <message>
            <source>&amp;Analyse</source>
            <translation>&amp;Analyse</translation>
        </message>
        <message>
            <source>E&amp;xécuter</source>
            <translation>E&amp;xecute</translation>
        </message>
        <message>
            <source>&amp;Pas à Pas</source>
            <translation>&amp;Step by step</translation>
        </message>
        <message>
            <source>Sauver</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>Exit</translation>
        </message>
        <message>
            <source>Impossible d'enregistrer le fichier %1</source>
            <translation>Cannot save the file %1</translation>
        </message>
    </context>
    <context>
        <name>TDLG_TraceIO</name>
        <message>
            <source>Traces I/O</source>
            <translation>I/O traces</translation>
        </message>
        <message>
            <source>I/O Trace</source>
            <translation>I/O Trace</translation>
        </message>
    </context>
    <context>
        <name>TF_ChoixLec</name>
        <message>
            <source>Choix du lecteur et de la voie E/S</source>
            <translation>Choice of the reader and of the I/O line</translation>
        </message>
        <message>
            <source>Lecteur</source>
            <translation>Reader</translation>
        </message>
        <message>
            <source>GCR200 (Gemplus)</source>
            <translation>GCR200 (Gemplus)</translation>
        </message>
        <message>
            <source>TLP224 (Bull)</source>
            <translation>TLP224 (Bull)</translation>
        </message>
        <message>
            <source>TLP124 (Bull)</source>
            <translation>TLP124 (Bull)</translation>
        </message>
        <message>
            <source>TLU502 (Bull)</source>
            <translation>TLU502 (Bull)</translation>
        </message>
        <message>
            <source>SCR110 (Schlumberger)</source>
            <translation>SCR110 (Schlumberger)</translation>
        </message>
        <message>
            <source>PE112 (Philips)</source>
            <translation>PE112 (Philips)</translation>
        </message>
        <message>
            <source>LECAM (France Télécom)</source>
            <translation>LECAM (France Télécom)</translation>
        </message>
        <message>
            <source>CAD1002/2002 (Bull)</source>
            <translation>CAD1002/2002 (Bull)</translation>
        </message>
        <message>
            <source>PinPadLink (Bull)</source>
            <translation>PinPadLink (Bull)</translation>
        </message>
        <message>
            <source>CCETT (France Telecom)</source>
            <translation>CCETT (France Telecom)</translation>
        </message>
        <message>
            <source>PCSC (générique)</source>
            <translation>PCSC (generic)</translation>
        </message>
        <message>
            <source>Port série</source>
            <translation>Serial port</translation>
        </message>
        <message>
            <source>Lecteur PC/SC</source>
            <translation>PC/SC reader</translation>
        </message>
        <message>
            <source>Rafraichir PCSC</source>
            <translation>Refresh PCSC</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TZoneTrace</name>
        <message>
            <source>Copier</source>
            <translation>Copy</translation>
        </message>
        <message>
            <source>Tout sélectionner</source>
            <translation>Select all</translation>
        </message>
    </context>
    <context>
        <name>TfenetrePrincipale</name>
        <message>
            <source>&amp;Fichier</source>
            <translation>&amp;File</translation>
        </message>
        <message>
            <source>&amp;Ordres</source>
            <translation>&amp;Commands</translation>
        </message>
        <message>
            <source>&amp;Contexte</source>
            <translation>Conte&amp;xt</translation>
        </message>
        <message>
            <source>&amp;Editeurs</source>
            <translation>&amp;Editors</translation>
        </message>
        <message>
            <source>&amp;Outils</source>
            <translation>&amp;Tools</translation>
        </message>
        <message>
            <source>Fenê&amp;tre</source>
            <translation>&amp;Window</translation>
        </message>
        <message>
            <source>&amp;Aide</source>
            <translation>&amp;Help</translation>
        </message>
        <message>
            <source>&amp;Ouvrir Macro</source>
            <translation>&amp;Open Macro</translation>
        </message>
        <message>
            <source>&amp;Trace I/O</source>
            <translation>&amp;I/O Trace</translation>
        </message>
        <message>
            <source>Contexte n°&amp;1</source>
            <translation>Context no. &amp;1</translation>
        </message>
        <message>
            <source>Contexte n°&amp;2</source>
            <translation>Context no. &amp;2</translation>
        </message>
        <message>
            <source>Contexte n°&amp;3</source>
            <translation>Context no. &amp;3</translation>
        </message>
        <message>
            <source>Contexte n°&amp;4</source>
            <translation>Context no. &amp;4</translation>
        </message>
        <message>
            <source>&amp;Préférence</source>
            <translation>&amp;Preferences</translation>
        </message>
        <message>
            <source>&amp;Quitter</source>
            <translation>&amp;Quit</translation>
        </message>
        <message>
            <source>Mise Sous &amp;Tension carte à froid</source>
            <translation>Cold card &amp;power-up</translation>
        </message>
        <message>
            <source>Mise sous Tension carte à chaud</source>
            <translation>Warm card power-up</translation>
        </message>
        <message>
            <source>Mise Sous Tension carte Simulée</source>
            <translation>Simulated card power-up</translation>
        </message>
        <message>
            <source>Mise &amp;Hors Tension</source>
            <translation>Power &amp;down</translation>
        </message>
        <message>
            <source>Ordres &amp;ISO7816-4</source>
            <translation>&amp;ISO 7816-4 commands</translation>
        </message>
        <message>
            <source>Ordres M4 et M9 (SCOT)</source>
            <translation>M4 and M9 orders (SCOT)</translation>
        </message>
        <message>
            <source>Lecture</source>
            <translation>Read</translation>
        </message>
        <message>
            <source>Ecriture</source>
            <translation>Write</translation>
        </message>
        <message>
            <source>Présentation clé 2A/B</source>
            <translation>Key presentation 2A/B</translation>
        </message>
        <message>
            <source>Présentation clé 1A</source>
            <translation>Key presentation 1A</translation>
        </message>
        <message>
            <source>Présentation clé 1B</source>
            <translation>Key presentation 1B</translation>
        </message>
        <message>
            <source>Validation en lecture</source>
            <translation>Read validation</translation>
        </message>
        <message>
            <source>Validation en écriture</source>
            <translation>Write validation</translation>
        </message>
        <message>
            <source>Calcul (Télépass...)</source>
            <translation>Computation (Télépass...)</translation>
        </message>
        <message>
            <source>Lecture de résultat</source>
            <translation>Read result</translation>
        </message>
        <message>
            <source>Ecriture des verrous</source>
            <translation>Write locks</translation>
        </message>
        <message>
            <source>Recherche argument (M9)</source>
            <translation>Argument search (M9)</translation>
        </message>
        <message>
            <source>Effacement (M9)</source>
            <translation>Erase (M9)</translation>
        </message>
        <message>
            <source>Nombre aléatoire (M9)</source>
            <translation>Random number (M9)</translation>
        </message>
        <message>
            <source>Changement code porteur (M9)</source>
            <translation>Holder code change (M9)</translation>
        </message>
        <message>
            <source>Présentation clé chiffrée (M9)</source>
            <translation>Enciphered key presentation (M9)</translation>
        </message>
        <message>
            <source>Affiche Conte&amp;Xte</source>
            <translation>Show conte&amp;xt</translation>
        </message>
        <message>
            <source>Choix &amp;Lecteur</source>
            <translation>Choose &amp;reader</translation>
        </message>
        <message>
            <source>Force &amp;Carte</source>
            <translation>Force &amp;card</translation>
        </message>
        <message>
            <source>&amp;Cartes</source>
            <translation>&amp;Cards</translation>
        </message>
        <message>
            <source>Créer carte M4/B4B0</source>
            <translation>Create M4/B4B0 card</translation>
        </message>
        <message>
            <source>Modifier carte M4/B4B0</source>
            <translation>Modify M4/B4B0 card</translation>
        </message>
        <message>
            <source>Créer carte M9</source>
            <translation>Create M9 card</translation>
        </message>
        <message>
            <source>Modifier Carte M9</source>
            <translation>Modify M9 card</translation>
        </message>
        <message>
            <source>&amp;Tableaux...</source>
            <translation>&amp;Tables...</translation>
        </message>
        <message>
            <source>EMV GPO</source>
            <translation>EMV GPO</translation>
        </message>
        <message>
            <source>Décode ATR</source>
            <translation>Decode ATR</translation>
        </message>
        <message>
            <source>&amp;Mapping...</source>
            <translation>&amp;Mapping...</translation>
        </message>
        <message>
            <source>Génération clés RSA</source>
            <translation>RSA key generation</translation>
        </message>
        <message>
            <source>Test de clés RSA</source>
            <translation>RSA key test</translation>
        </message>
        <message>
            <source>Efface Trace</source>
            <translation>Clear trace</translation>
        </message>
        <message>
            <source>&amp;Index Aide</source>
            <translation>Help &amp;index</translation>
        </message>
        <message>
            <source>&amp;A Propos...</source>
            <translation>&amp;About...</translation>
        </message>
        <message>
            <source>MST</source>
            <translation>MST</translation>
        </message>
        <message>
            <source>Mise sous tension</source>
            <translation>Power up</translation>
        </message>
        <message>
            <source>MHT</source>
            <translation>MHT</translation>
        </message>
        <message>
            <source>Mise hors tension</source>
            <translation>Power down</translation>
        </message>
        <message>
            <source>ATR</source>
            <translation>ATR</translation>
        </message>
        <message>
            <source>Décodage ATR</source>
            <translation>ATR decoding</translation>
        </message>
        <message>
            <source>Mapping</source>
            <translation>Mapping</translation>
        </message>
        <message>
            <source>Lecteur</source>
            <translation>Reader</translation>
        </message>
        <message>
            <source>Trace</source>
            <translation>Trace</translation>
        </message>
        <message>
            <source>Trace IO</source>
            <translation>I/O trace</translation>
        </message>
        <message>
            <source>Aide</source>
            <translation>Help</translation>
        </message>
        <message>
            <source>Commande</source>
            <translation>Command</translation>
        </message>
        <message>
            <source>Macro</source>
            <translation>Macro</translation>
        </message>
        <message>
            <source>Pas à Pas</source>
            <translation>Step</translation>
        </message>
        <message>
            <source>Continue</source>
            <translation>Continue</translation>
        </message>
        <message>
            <source>Abort</source>
            <translation>Abort</translation>
        </message>
        <message>
            <source>Pile appel</source>
            <translation>Call depth</translation>
        </message>
        <message>
            <source>Contexte</source>
            <translation>Context</translation>
        </message>
        <message>
            <source>Force carte</source>
            <translation>Force card</translation>
        </message>
        <message>
            <source>Lecteur sélectionné</source>
            <translation>Selected reader</translation>
        </message>
        <message>
            <source>Port de communication</source>
            <translation>Communication port</translation>
        </message>
        <message>
            <source>Ouvrir un fichier de macros</source>
            <translation>Open a macro file</translation>
        </message>
        <message>
            <source>Macros (*.MAC)</source>
            <translation>Macros (*.MAC)</translation>
        </message>
        <message>
            <source>Tous les fichiers (*)</source>
            <translation>All files (*)</translation>
        </message>
        <message>
            <source>Ouvrir un fichier de carte simulée</source>
            <translation>Open a simulated card file</translation>
        </message>
        <message>
            <source>Simul (*.SIM)</source>
            <translation>Simul (*.SIM)</translation>
        </message>
        <message>
            <source>A propos de QUIBO</source>
            <translation>About QUIBO</translation>
        </message>
        <message>
            <source>Atelier pour cartes à puce : lecteurs, cartes simulées, macros et trace des échanges.</source>
            <translation>Chip card workbench: readers, simulated cards, macros and a trace of every exchange.</translation>
        </message>
    </context>
    <context>
        <name>FenetreMap</name>
        <message>
            <source>Fermer</source>
            <translation>Close</translation>
        </message>
        <message>
            <source>Contexte %1</source>
            <translation>Context %1</translation>
        </message>
        <message>
            <source>État et clé de fabrication</source>
            <translation>State and manufacturing key</translation>
        </message>
        <message>
            <source>Clé 1B</source>
            <translation>Key 1B</translation>
        </message>
        <message>
            <source>Clé 1A</source>
            <translation>Key 1A</translation>
        </message>
        <message>
            <source>Jeu secret</source>
            <translation>Secret set</translation>
        </message>
        <message>
            <source>Clé 2A</source>
            <translation>Key 2A</translation>
        </message>
        <message>
            <source>Clé 2B</source>
            <translation>Key 2B</translation>
        </message>
        <message>
            <source>Secrète</source>
            <translation>Secret</translation>
        </message>
        <message>
            <source>Accès</source>
            <translation>Access</translation>
        </message>
        <message>
            <source>Confidentielle</source>
            <translation>Confidential</translation>
        </message>
        <message>
            <source>Travail 1</source>
            <translation>Work 1</translation>
        </message>
        <message>
            <source>Transaction</source>
            <translation>Transaction</translation>
        </message>
        <message>
            <source>Lecture</source>
            <translation>Reading</translation>
        </message>
        <message>
            <source>Fabrication</source>
            <translation>Manufacturing</translation>
        </message>
        <message>
            <source>Protec.</source>
            <translation>Protect.</translation>
        </message>
        <message>
            <source>Zones</source>
            <translation>Zones</translation>
        </message>
        <message>
            <source>Dump</source>
            <translation>Dump</translation>
        </message>
        <message>
            <source>Carte : %1</source>
            <translation>Card: %1</translation>
        </message>
        <message>
            <source>Carte simulée</source>
            <translation>Simulated card</translation>
        </message>
        <message>
            <source>Carte lue</source>
            <translation>Card read</translation>
        </message>
        <message>
            <source>Adr</source>
            <translation>Addr</translation>
        </message>
        <message>
            <source>Hexa</source>
            <translation>Hex</translation>
        </message>
        <message>
            <source>Ascii</source>
            <translation>Ascii</translation>
        </message>
        <message>
            <source>Mémoire état transitoire</source>
            <translation>Transient state memory</translation>
        </message>
        <message>
            <source>Clé de fabrication</source>
            <translation>Manufacturing key</translation>
        </message>
        <message>
            <source>Capture de la carte</source>
            <translation>Card capture</translation>
        </message>
        <message>
            <source>Cartes simulées (*.SIM);;Tous les fichiers (*)</source>
            <translation>Simulated cards (*.SIM);;All files (*)</translation>
        </message>
        <message>
            <source>Carte retirée du contexte : instantané conservé</source>
            <translation>Card gone from the context: snapshot kept</translation>
        </message>
    </context>
    <context>
        <name>TDLG_MapB4B0</name>
        <message>
            <source>Capture carte M4/B4</source>
            <translation>Capture M4/B4 card</translation>
        </message>
        <message>
            <source>Analyse carte bancaire</source>
            <translation>Bank card analysis</translation>
        </message>
        <message>
            <source>Mapping de la carte M4 ou B4-B0'</source>
            <translation>Memory map of the M4 or B4-B0' card</translation>
        </message>
    </context>
    <context>
        <name>TDLG_MapM9</name>
        <message>
            <source>Capture carte M9</source>
            <translation>Capture M9 card</translation>
        </message>
        <message>
            <source>Analyse Vitale</source>
            <translation>Vitale analysis</translation>
        </message>
        <message>
            <source>Mapping de la carte M9</source>
            <translation>Memory map of the M9 card</translation>
        </message>
    </context>
    <context>
        <name>TMBanque</name>
        <message>
            <source>Plafonds achats comptant</source>
            <translation>Cash purchase ceilings</translation>
        </message>
        <message>
            <source>Plafonds achats crédit</source>
            <translation>Credit purchase ceilings</translation>
        </message>
        <message>
            <source>Plafonds retrait</source>
            <translation>Withdrawal ceilings</translation>
        </message>
        <message>
            <source>Plafonds virement</source>
            <translation>Transfer ceilings</translation>
        </message>
        <message>
            <source>Fermer</source>
            <translation>Close</translation>
        </message>
        <message>
            <source>Analyse Carte Bancaire</source>
            <translation>Bank Card Analysis</translation>
        </message>
        <message>
            <source>Identité</source>
            <translation>Identity</translation>
        </message>
        <message>
            <source>Transactions</source>
            <translation>Transactions</translation>
        </message>
        <message>
            <source>Plafonds</source>
            <translation>Ceilings</translation>
        </message>
        <message>
            <source>Certificats</source>
            <translation>Certificates</translation>
        </message>
        <message>
            <source>RIB</source>
            <translation>Bank account</translation>
        </message>
        <message>
            <source>Zone publiphone</source>
            <translation>Public phone zone</translation>
        </message>
        <message>
            <source>Err / infos</source>
            <translation>Errors / info</translation>
        </message>
        <message>
            <source>Nom</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>Banque</source>
            <translation>Bank</translation>
        </message>
        <message>
            <source>N° de carte</source>
            <translation>Card number</translation>
        </message>
        <message>
            <source>Second numéro</source>
            <translation>Second number</translation>
        </message>
        <message>
            <source>N° de série</source>
            <translation>Serial number</translation>
        </message>
        <message>
            <source>Validité</source>
            <translation>Validity</translation>
        </message>
        <message>
            <source>BIN de référence</source>
            <translation>Reference BIN</translation>
        </message>
        <message>
            <source>Code service</source>
            <translation>Service code</translation>
        </message>
        <message>
            <source>Risque</source>
            <translation>Risk</translation>
        </message>
        <message>
            <source>Pays</source>
            <translation>Country</translation>
        </message>
        <message>
            <source>Devise</source>
            <translation>Currency</translation>
        </message>
        <message>
            <source>Exposant</source>
            <translation>Exponent</translation>
        </message>
        <message>
            <source>Enregistrement</source>
            <translation>Recording</translation>
        </message>
        <message>
            <source>Clés</source>
            <translation>Keys</translation>
        </message>
        <message>
            <source>Composant</source>
            <translation>Component</translation>
        </message>
        <message>
            <source>Fabricant</source>
            <translation>Manufacturer</translation>
        </message>
        <message>
            <source>Type d'application</source>
            <translation>Application type</translation>
        </message>
        <message>
            <source>N° encarteur</source>
            <translation>Embedder number</translation>
        </message>
        <message>
            <source>Montant</source>
            <translation>Amount</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>Type</translation>
        </message>
        <message>
            <source>Plafond</source>
            <translation>Ceiling</translation>
        </message>
        <message>
            <source>Date</source>
            <translation>Date</translation>
        </message>
        <message>
            <source>Total Général</source>
            <translation>Grand total</translation>
        </message>
        <message>
            <source>Période</source>
            <translation>Period</translation>
        </message>
        <message>
            <source>Nb de certificats</source>
            <translation>Certificates</translation>
        </message>
        <message>
            <source>Certificats restants</source>
            <translation>Remaining</translation>
        </message>
        <message>
            <source>% consommation</source>
            <translation>% used</translation>
        </message>
        <message>
            <source>Code établissement</source>
            <translation>Bank code</translation>
        </message>
        <message>
            <source>Code guichet</source>
            <translation>Branch code</translation>
        </message>
        <message>
            <source>N° de compte</source>
            <translation>Account number</translation>
        </message>
        <message>
            <source>N°</source>
            <translation>No.</translation>
        </message>
        <message>
            <source>Adr</source>
            <translation>Addr</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>Message</translation>
        </message>
        <message>
            <source>Anomalies</source>
            <translation>Anomalies</translation>
        </message>
        <message>
            <source>Informations</source>
            <translation>Information</translation>
        </message>
    </context>
    <context>
        <name>TPINCode</name>
        <message>
            <source>Saisie masquée</source>
            <translation>Masked input</translation>
        </message>
        <message>
            <source>Valider</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Présentation PIN carte</source>
            <translation>Card PIN presentation</translation>
        </message>
    </context>
    <context>
        <name>TDLG_CLA</name>
        <message>
            <source>Modification CLA</source>
            <translation>CLA change</translation>
        </message>
        <message>
            <source>CLA Type 4</source>
            <translation>CLA type 4</translation>
        </message>
        <message>
            <source>CLA Type 16</source>
            <translation>CLA type 16</translation>
        </message>
        <message>
            <source>CLA Propriétaire</source>
            <translation>Proprietary CLA</translation>
        </message>
        <message>
            <source>Type de CLA</source>
            <translation>CLA type</translation>
        </message>
        <message>
            <source>Canal logique</source>
            <translation>Logical channel</translation>
        </message>
        <message>
            <source>Valeur de CLA si propriétaire</source>
            <translation>CLA value if proprietary</translation>
        </message>
        <message>
            <source>Annul</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TDLG_EditTableau</name>
        <message>
            <source>Edition tableaux</source>
            <translation>Tables editor</translation>
        </message>
        <message>
            <source>Sauver</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TDLG_GetData</name>
        <message>
            <source>Longueur</source>
            <translation>Length</translation>
        </message>
        <message>
            <source>Param</source>
            <translation>Param</translation>
        </message>
    </context>
    <context>
        <name>TDLG_ISO</name>
        <message>
            <source>Résultat dans</source>
            <translation>Result in</translation>
        </message>
        <message>
            <source>Annul</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TDLG_ReadBinary</name>
        <message>
            <source>SFI ou FI</source>
            <translation>SFI or FI</translation>
        </message>
        <message>
            <source>Offset</source>
            <translation>Offset</translation>
        </message>
        <message>
            <source>Longueur</source>
            <translation>Length</translation>
        </message>
    </context>
    <context>
        <name>TDLG_ReadRecord</name>
        <message>
            <source>SFI</source>
            <translation>SFI</translation>
        </message>
        <message>
            <source>Longueur attendue</source>
            <translation>Expected length</translation>
        </message>
        <message>
            <source>Offset</source>
            <translation>Offset</translation>
        </message>
    </context>
    <context>
        <name>TDLG_Select</name>
        <message>
            <source>Occurrence</source>
            <translation>Occurrence</translation>
        </message>
        <message>
            <source>Réponse</source>
            <translation>Answer</translation>
        </message>
        <message>
            <source>Données (#hexa ou 'texte')</source>
            <translation>Data (#hex or 'text')</translation>
        </message>
        <message>
            <source>Longueur</source>
            <translation>Length</translation>
        </message>
    </context>
    <context>
        <name>TFormPref</name>
        <message>
            <source>Péférences</source>
            <translation>Preferences</translation>
        </message>
        <message>
            <source>Répertoire de données</source>
            <translation>Data folder</translation>
        </message>
        <message>
            <source>Langage</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>Lecteur gère "Le" après "DATA" (cf. 7816-3)</source>
            <translation>Reader handles "Le" after "DATA" (see 7816-3)</translation>
        </message>
        <message>
            <source>Ne pas sélectionner s'il y a un doute</source>
            <translation>Do not tick if in doubt</translation>
        </message>
        <message>
            <source>Environnement</source>
            <translation>Environment</translation>
        </message>
        <message>
            <source>Général</source>
            <translation>General</translation>
        </message>
        <message>
            <source>Légende sous la barre d'outils</source>
            <translation>Captions under the toolbar</translation>
        </message>
        <message>
            <source>Affichage trace IO dans fichier trace</source>
            <translation>I/O trace in the trace file</translation>
        </message>
        <message>
            <source>Mode Verbeux</source>
            <translation>Verbose mode</translation>
        </message>
        <message>
            <source>Mapping</source>
            <translation>Mapping</translation>
        </message>
        <message>
            <source>Affichage données sous forme de dump</source>
            <translation>Show data as a dump</translation>
        </message>
        <message>
            <source>Affichage données sous forme XML</source>
            <translation>Show data as XML</translation>
        </message>
        <message>
            <source>Affichage données décodés si disponible</source>
            <translation>Show decoded data when available</translation>
        </message>
        <message>
            <source>Affichage des Type-Longueur si disponible</source>
            <translation>Show type and length when available</translation>
        </message>
        <message>
            <source>Affichages</source>
            <translation>Display</translation>
        </message>
        <message>
            <source>Options de recherche des DF/EF</source>
            <translation>DF/EF search options</translation>
        </message>
        <message>
            <source>EF/DF selon nommage normalisé existant dans SimFileName.txt</source>
            <translation>EF/DF by the standard names in SimFileName.txt</translation>
        </message>
        <message>
            <source>EF/DF selon nommage normalisés (lent)</source>
            <translation>EF/DF by standard names (slow)</translation>
        </message>
        <message>
            <source>Tous les EF/DF accessibles de la carte (très lent)</source>
            <translation>All the card's accessible EF/DF (very slow)</translation>
        </message>
        <message>
            <source>Entre </source>
            <translation>Between </translation>
        </message>
        <message>
            <source>et</source>
            <translation>and</translation>
        </message>
        <message>
            <source>Options de recherche des applications</source>
            <translation>Application search options</translation>
        </message>
        <message>
            <source>A partir de 1PAY.SYS.DDF01</source>
            <translation>From 1PAY.SYS.DDF01</translation>
        </message>
        <message>
            <source>Sélection directe d'applications selon AID-PIX.txt</source>
            <translation>Direct selection of applications from AID-PIX.txt</translation>
        </message>
        <message>
            <source>Sélection directe d'application selon A000000xxx (0 à 999 max)</source>
            <translation>Direct selection of application A000000xxx (0 to 999 max)</translation>
        </message>
        <message>
            <source>xxx Entre </source>
            <translation>xxx Between </translation>
        </message>
        <message>
            <source>Recherche du nom dans le fichier Calypso.txt</source>
            <translation>Look the name up in Calypso.txt</translation>
        </message>
        <message>
            <source>Nom par défaut de l'application Calypso</source>
            <translation>Default name of the Calypso application</translation>
        </message>
        <message>
            <source>Nom par défaut du réseau de Métro</source>
            <translation>Default name of the metro network</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TDLG_EditeurCarte</name>
        <message>
            <source>&amp;Clé fabrication</source>
            <translation>Manufacturing &amp;key</translation>
        </message>
        <message>
            <source>&amp;Type d'application</source>
            <translation>Application &amp;type</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Clé 1&amp;A</source>
            <translation>Key 1&amp;A</translation>
        </message>
        <message>
            <source>Clé 1&amp;B</source>
            <translation>Key 1&amp;B</translation>
        </message>
        <message>
            <source>Clé 2A</source>
            <translation>Key 2A</translation>
        </message>
        <message>
            <source>Clé 2B</source>
            <translation>Key 2B</translation>
        </message>
        <message>
            <source>Clé de fabrication</source>
            <translation>Manufacturing key</translation>
        </message>
        <message>
            <source>Editeur de carte M4/B4B0</source>
            <translation>M4/B4B0 card editor</translation>
        </message>
        <message>
            <source>Editeur de carte M9</source>
            <translation>M9 card editor</translation>
        </message>
        <message>
            <source>Enregistrer carte M4</source>
            <translation>Save M4 card</translation>
        </message>
        <message>
            <source>Enregistrer carte M9</source>
            <translation>Save M9 card</translation>
        </message>
        <message>
            <source>Jeu secret</source>
            <translation>Secret set</translation>
        </message>
        <message>
            <source>M4 simulées (M4*.SIM)</source>
            <translation>Simulated M4 (M4*.SIM)</translation>
        </message>
        <message>
            <source>M9 simulées (M9*.SIM)</source>
            <translation>Simulated M9 (M9*.SIM)</translation>
        </message>
        <message>
            <source>NI et I</source>
            <translation>NI and I</translation>
        </message>
        <message>
            <source>Numéro d'&amp;encarteur</source>
            <translation>&amp;Embedder number</translation>
        </message>
        <message>
            <source>Numéro de &amp;série</source>
            <translation>&amp;Serial number</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Tous les fichiers (*)</source>
            <translation>All files (*)</translation>
        </message>
        <message>
            <source>Toutes les cartes simulées (*.SIM)</source>
            <translation>All simulated cards (*.SIM)</translation>
        </message>
        <message>
            <source>Type de carte</source>
            <translation>Card type</translation>
        </message>
    </context>
    <context>
        <name>TDLG_OrdreScot</name>
        <message>
            <source>A1/A2 début</source>
            <translation>A1/A2 start</translation>
        </message>
        <message>
            <source>A1/A2 fin</source>
            <translation>A1/A2 end</translation>
        </message>
        <message>
            <source>Adresse 16 bits en quartets</source>
            <translation>16-bit nibble address</translation>
        </message>
        <message>
            <source>Annul</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Changement de PIN (D2)</source>
            <translation>PIN change (D2)</translation>
        </message>
        <message>
            <source>Données</source>
            <translation>Data</translation>
        </message>
        <message>
            <source>Ecriture (D0)</source>
            <translation>Write (D0)</translation>
        </message>
        <message>
            <source>Ecriture des verrous (50)</source>
            <translation>Write locks (50)</translation>
        </message>
        <message>
            <source>Effacement (OE)</source>
            <translation>Erase (0E)</translation>
        </message>
        <message>
            <source>Entrée</source>
            <translation>Input</translation>
        </message>
        <message>
            <source>Exécution calcul (80)</source>
            <translation>Computation (80)</translation>
        </message>
        <message>
            <source>Génération d'aléa (C4)</source>
            <translation>Random number (C4)</translation>
        </message>
        <message>
            <source>IV : carte invalidée</source>
            <translation>IV: card invalidated</translation>
        </message>
        <message>
            <source>LC : carte personnalisée</source>
            <translation>LC: card personalised</translation>
        </message>
        <message>
            <source>LF : carte fabriquée</source>
            <translation>LF: card manufactured</translation>
        </message>
        <message>
            <source>LU : 2ème code porteur actif (2B)</source>
            <translation>LU: second holder code active (2B)</translation>
        </message>
        <message>
            <source>Lecture (B0)</source>
            <translation>Read (B0)</translation>
        </message>
        <message>
            <source>Lecture résultat (C0)</source>
            <translation>Read result (C0)</translation>
        </message>
        <message>
            <source>Nombre d'octets</source>
            <translation>Number of bytes</translation>
        </message>
        <message>
            <source>Nouveau code : 4 octets</source>
            <translation>New code: 4 bytes</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>PIN 4 digits en DCB</source>
            <translation>PIN 4 digits in BCD</translation>
        </message>
        <message>
            <source>Présentation clé 1A (10)</source>
            <translation>Key 1A presentation (10)</translation>
        </message>
        <message>
            <source>Présentation clé 1B (30)</source>
            <translation>Key 1B presentation (30)</translation>
        </message>
        <message>
            <source>Présentation clé 2A/B (20)</source>
            <translation>Key 2A/B presentation (20)</translation>
        </message>
        <message>
            <source>RFFU</source>
            <translation>RFFU</translation>
        </message>
        <message>
            <source>Recherche argument (A0/A8)</source>
            <translation>Search argument (A0/A8)</translation>
        </message>
        <message>
            <source>Recherche mot non vierge</source>
            <translation>Search a written word</translation>
        </message>
        <message>
            <source>Recherche mot vierge</source>
            <translation>Search an erased word</translation>
        </message>
        <message>
            <source>Recherche valeur</source>
            <translation>Search a value</translation>
        </message>
        <message>
            <source>Saisissez une valeur</source>
            <translation>Type a value</translation>
        </message>
        <message>
            <source>Sortie</source>
            <translation>Output</translation>
        </message>
        <message>
            <source>Validation en écriture (70)</source>
            <translation>Validation for writing (70)</translation>
        </message>
        <message>
            <source>Valeur recherchée (16 bits)</source>
            <translation>Value searched (16 bits)</translation>
        </message>
    </context>
    <context>
        <name>TDLG_MAPISO7816</name>
        <message>
            <source>Contexte</source>
            <translation>Context</translation>
        </message>
        <message>
            <source>Carte</source>
            <translation>Card</translation>
        </message>
        <message>
            <source>Explorateur carte au format ISO7816-4</source>
            <translation>ISO7816-4 card explorer</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Stop</translation>
        </message>
        <message>
            <source>Go</source>
            <translation>Go</translation>
        </message>
        <message>
            <source>Sauve mapping</source>
            <translation>Save mapping</translation>
        </message>
        <message>
            <source>Capture</source>
            <translation>Capture</translation>
        </message>
        <message>
            <source>Enregistre la carte explorée comme carte simulée (.SIM)</source>
            <translation>Saves the explored card as a simulated card (.SIM)</translation>
        </message>
        <message>
            <source>Capture de la carte</source>
            <translation>Card capture</translation>
        </message>
        <message>
            <source>Simul (*.SIM)</source>
            <translation>Simul (*.SIM)</translation>
        </message>
        <message>
            <source>Code que VERIFY acceptera sur la capture (vide : aucun)</source>
            <translation>Code VERIFY will accept on the capture (empty: none)</translation>
        </message>
        <message>
            <source>Vue Application</source>
            <translation>Application view</translation>
        </message>
        <message>
            <source>Affichage</source>
            <translation>Display</translation>
        </message>
        <message>
            <source>Décodé</source>
            <translation>Decoded</translation>
        </message>
        <message>
            <source>Dump</source>
            <translation>Dump</translation>
        </message>
        <message>
            <source>XML</source>
            <translation>XML</translation>
        </message>
        <message>
            <source>&amp;Fichier</source>
            <translation>&amp;File</translation>
        </message>
        <message>
            <source>&amp;Edition</source>
            <translation>&amp;Edit</translation>
        </message>
        <message>
            <source>&amp;Affichage</source>
            <translation>&amp;Display</translation>
        </message>
        <message>
            <source>&amp;Go</source>
            <translation>&amp;Go</translation>
        </message>
        <message>
            <source>Sauve Mapping</source>
            <translation>Save Mapping</translation>
        </message>
        <message>
            <source>&amp;Quitter</source>
            <translation>&amp;Quit</translation>
        </message>
        <message>
            <source>Rechercher</source>
            <translation>Search</translation>
        </message>
        <message>
            <source>Rechercher suivant</source>
            <translation>Search next</translation>
        </message>
        <message>
            <source>&amp;Bascule Tag/Hexa</source>
            <translation>&amp;Toggle Tag/Hex</translation>
        </message>
        <message>
            <source>Vue application</source>
            <translation>Application view</translation>
        </message>
        <message>
            <source>&amp;Développer tout</source>
            <translation>&amp;Expand all</translation>
        </message>
        <message>
            <source>&amp;Réduire</source>
            <translation>&amp;Collapse</translation>
        </message>
        <message>
            <source>eXtensible Markup Language (*.xml)</source>
            <translation>eXtensible Markup Language (*.xml)</translation>
        </message>
        <message>
            <source>texte (*.txt)</source>
            <translation>text (*.txt)</translation>
        </message>
    </context>
    <context>
        <name>TEditionGPO</name>
        <message>
            <source>Piste magnétique sans contact supportée</source>
            <translation>Contactless magnetic stripe supported</translation>
        </message>
        <message>
            <source>Sans contact VSDC supported</source>
            <translation>Contactless VSDC supported</translation>
        </message>
        <message>
            <source>Mode sans contact EMV supporté</source>
            <translation>Contactless EMV mode supported</translation>
        </message>
        <message>
            <source>Mode contact EMV supporté</source>
            <translation>EMV contact chip supported</translation>
        </message>
        <message>
            <source>Lecteur seulement hors-ligne</source>
            <translation>Offline-only reader</translation>
        </message>
        <message>
            <source>PIN en ligne supporté</source>
            <translation>Online PIN supported</translation>
        </message>
        <message>
            <source>Signature supportée</source>
            <translation>Signature supported</translation>
        </message>
        <message>
            <source>Cryptogramme en ligne requis</source>
            <translation>Online cryptogram required</translation>
        </message>
        <message>
            <source>CvM requis</source>
            <translation>CVM required</translation>
        </message>
        <message>
            <source>Vérification du PIN hors ligne supporté (contact)</source>
            <translation>(Contact chip) offline PIN supported</translation>
        </message>
        <message>
            <source> Process de mise à jour émetteur supporté</source>
            <translation>Issuer update processing supported</translation>
        </message>
        <message>
            <source>Consumer Device CVM supported</source>
            <translation>Consumer Device CVM supported</translation>
        </message>
        <message>
            <source>Authentification hors ligne non réalisée</source>
            <translation>Offline data authentication was not performed</translation>
        </message>
        <message>
            <source>Echec SDA</source>
            <translation>SDA failed</translation>
        </message>
        <message>
            <source>Données de l'ICC manquantes</source>
            <translation>ICC data missing</translation>
        </message>
        <message>
            <source>N° de carte dans liste noire</source>
            <translation>Card appears on terminal exception file</translation>
        </message>
        <message>
            <source>Echec DDA</source>
            <translation>DDA failed</translation>
        </message>
        <message>
            <source>Echec CDA</source>
            <translation>CDA failed</translation>
        </message>
        <message>
            <source>SDA sélectionnée</source>
            <translation>SDA selected</translation>
        </message>
        <message>
            <source>Carte et terminal ont des n° de version d'appli différents</source>
            <translation>ICC and terminal have different application versions</translation>
        </message>
        <message>
            <source>Application expirée</source>
            <translation>Expired application</translation>
        </message>
        <message>
            <source>Application non encore effective</source>
            <translation>Application not yet effective</translation>
        </message>
        <message>
            <source>Service demandé non autorisé pour la carte</source>
            <translation>Requested service not allowed for card product</translation>
        </message>
        <message>
            <source>Nouvelle carte</source>
            <translation>New card</translation>
        </message>
        <message>
            <source>Echec Vérification PIN </source>
            <translation>Cardholder verification was not successful</translation>
        </message>
        <message>
            <source>CVM non reconnu</source>
            <translation>Unrecognised CVM</translation>
        </message>
        <message>
            <source>Nombre d'essais du PIN dépassé</source>
            <translation>PIN Try Limit exceeded</translation>
        </message>
        <message>
            <source>PIN demandé mais pas de terminal dispo pour saisie</source>
            <translation>PIN entry required and PIN pad not present or not working</translation>
        </message>
        <message>
            <source>PIN demandé mais PIN non saisi</source>
            <translation>PIN entry required, PIN pad present, but PIN was not entered</translation>
        </message>
        <message>
            <source>PIN saisi en ligne </source>
            <translation>Online PIN entered</translation>
        </message>
        <message>
            <source>Transaction dépasse la limite plancher</source>
            <translation>Transaction exceeds floor limit</translation>
        </message>
        <message>
            <source>Limite consécutive hors ligne basse dépassée</source>
            <translation>Lower consecutive offline limit exceeded</translation>
        </message>
        <message>
            <source>Limite consécutive hors ligne haute dépassée</source>
            <translation>Upper consecutive offline limit exceeded</translation>
        </message>
        <message>
            <source>Transaction réalisée en ligne aléatoirement</source>
            <translation>Transaction selected randomly for online processing</translation>
        </message>
        <message>
            <source>Marchand a forcé transaction en ligne</source>
            <translation>Merchant forced transaction online</translation>
        </message>
        <message>
            <source>TDOL par défaut utilisé</source>
            <translation>Default TDOL used</translation>
        </message>
        <message>
            <source>Echec Authentification émetteur</source>
            <translation>Issuer authentication failed</translation>
        </message>
        <message>
            <source>Echec exécution process avant Generate AC</source>
            <translation>Script processing failed before final GENERATE AC</translation>
        </message>
        <message>
            <source>Echec exécution process après Generate AC</source>
            <translation>Script processing failed after final GENERATE AC</translation>
        </message>
        <message>
            <source>Editeur option GPO</source>
            <translation>GPO options editor</translation>
        </message>
        <message>
            <source>T hexa</source>
            <translation>T hex</translation>
        </message>
        <message>
            <source> L </source>
            <translation> L </translation>
        </message>
        <message>
            <source>V hexa</source>
            <translation>V hex</translation>
        </message>
        <message>
            <source>Comment.</source>
            <translation>Comment</translation>
        </message>
        <message>
            <source>Mode contact : utiliser les valeurs du fichier</source>
            <translation>Contact mode: use the values of the file</translation>
        </message>
        <message>
            <source>Mode sans contact : utiliser les valeurs du fichier</source>
            <translation>Contactless mode: use the values of the file</translation>
        </message>
        <message>
            <source>Code</source>
            <translation>Code</translation>
        </message>
        <message>
            <source>Langue</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>Monnaie</source>
            <translation>Currency</translation>
        </message>
        <message>
            <source>GPO</source>
            <translation>GPO</translation>
        </message>
        <message>
            <source>TTQ (9F66)</source>
            <translation>TTQ (9F66)</translation>
        </message>
        <message>
            <source>TVR (95)</source>
            <translation>TVR (95)</translation>
        </message>
        <message>
            <source>TCC (9F1A)</source>
            <translation>TCC (9F1A)</translation>
        </message>
        <message>
            <source>CC (5F2A)</source>
            <translation>CC (5F2A)</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TMAPRechercher</name>
        <message>
            <source>Rechercher</source>
            <translation>Search</translation>
        </message>
        <message>
            <source>Options</source>
            <translation>Options</translation>
        </message>
        <message>
            <source>Tag</source>
            <translation>Tag</translation>
        </message>
        <message>
            <source>Texte</source>
            <translation>Text</translation>
        </message>
        <message>
            <source>Suivant</source>
            <translation>Next</translation>
        </message>
        <message>
            <source>Annuler</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>TMBMain</name>
        <message>
            <source>Analyse Carte Bancaire</source>
            <translation>Bank card analysis</translation>
        </message>
        <message>
            <source>Compteurs</source>
            <translation>Counters</translation>
        </message>
        <message>
            <source>PIN</source>
            <translation>PIN</translation>
        </message>
        <message>
            <source>Calcul CAP</source>
            <translation>CAP computation</translation>
        </message>
        <message>
            <source>Identité</source>
            <translation>Identity</translation>
        </message>
        <message>
            <source>Transactions</source>
            <translation>Transactions</translation>
        </message>
        <message>
            <source>Application bancaire</source>
            <translation>Bank application</translation>
        </message>
        <message>
            <source>PIN restants</source>
            <translation>PIN tries left</translation>
        </message>
        <message>
            <source>ATC</source>
            <translation>ATC</translation>
        </message>
        <message>
            <source>ATC on line</source>
            <translation>ATC on line</translation>
        </message>
        <message>
            <source>Porteur</source>
            <translation>Cardholder</translation>
        </message>
        <message>
            <source>PAN</source>
            <translation>PAN</translation>
        </message>
        <message>
            <source>Banque</source>
            <translation>Bank</translation>
        </message>
        <message>
            <source>Début de validité</source>
            <translation>Valid from</translation>
        </message>
        <message>
            <source>Fin de validité</source>
            <translation>Valid until</translation>
        </message>
        <message>
            <source>Langues</source>
            <translation>Languages</translation>
        </message>
        <message>
            <source>Priorité</source>
            <translation>Priority</translation>
        </message>
        <message>
            <source>Pays</source>
            <translation>Country</translation>
        </message>
        <message>
            <source>Monnaie</source>
            <translation>Currency</translation>
        </message>
        <message>
            <source>Exposant</source>
            <translation>Exponent</translation>
        </message>
        <message>
            <source>Piste 1</source>
            <translation>Track 1</translation>
        </message>
        <message>
            <source>Contrôle d'usage</source>
            <translation>Usage control</translation>
        </message>
        <message>
            <source>Code service</source>
            <translation>Service code</translation>
        </message>
        <message>
            <source>La lecture des compteurs envoie GET PROCESSING OPTIONS, qui augmente le compteur de transactions de la carte. Continuer ?</source>
            <translation>Reading the counters sends GET PROCESSING OPTIONS, which raises the card's transaction counter. Go on?</translation>
        </message>
        <message>
            <source>Présentation PIN carte</source>
            <translation>Card PIN presentation</translation>
        </message>
        <message>
            <source>PIN (chiffres)</source>
            <translation>PIN (digits)</translation>
        </message>
        <message>
            <source>Dernier essai : un PIN faux bloque la carte. Présenter ce PIN ?</source>
            <translation>Last try: a wrong PIN blocks the card. Present this PIN?</translation>
        </message>
    </context>
    <context>
        <name>TSIMcode</name>
        <message>
            <source>Présentation codes carte SIM</source>
            <translation>SIM card code presentation</translation>
        </message>
        <message>
            <source>Saisie ASCII par défaut.</source>
            <translation>ASCII entry by default.</translation>
        </message>
        <message>
            <source>Préfixe = # pour saisie hexa</source>
            <translation>Prefix # for hexadecimal entry</translation>
        </message>
        <message>
            <source>Contexte %1 - CHV%2 - Restants : %3</source>
            <translation>Context %1 - CHV%2 - Left: %3</translation>
        </message>
        <message>
            <source>Code secret : ASCII par défaut, # pour hexa</source>
            <translation>Secret code: ASCII by default, # for hexadecimal</translation>
        </message>
        <message>
            <source>Saisie masquée</source>
            <translation>Masked entry</translation>
        </message>
        <message>
            <source>Vérifier</source>
            <translation>Verify</translation>
        </message>
        <message>
            <source>Quitter</source>
            <translation>Quit</translation>
        </message>
    </context>
    <context>
        <name>TUtilSIM</name>
        <message>
            <source>Utilitaires SIM</source>
            <translation>SIM utilities</translation>
        </message>
        <message>
            <source>N° abrégés</source>
            <translation>Abbreviated</translation>
        </message>
        <message>
            <source>N° fixes</source>
            <translation>Fixed</translation>
        </message>
        <message>
            <source>N° internat.</source>
            <translation>Own numbers</translation>
        </message>
        <message>
            <source>N° Services</source>
            <translation>Services</translation>
        </message>
        <message>
            <source>N° barrés</source>
            <translation>Barred</translation>
        </message>
        <message>
            <source>N° appelés</source>
            <translation>Last dialled</translation>
        </message>
        <message>
            <source>Nombre</source>
            <translation>Count</translation>
        </message>
        <message>
            <source>Gestion codes</source>
            <translation>Code management</translation>
        </message>
        <message>
            <source>Code sélectionné</source>
            <translation>Selected code</translation>
        </message>
        <message>
            <source>Vérifier</source>
            <translation>Verify</translation>
        </message>
        <message>
            <source>Changer</source>
            <translation>Change</translation>
        </message>
        <message>
            <source>Débloquer</source>
            <translation>Unblock</translation>
        </message>
        <message>
            <source>Invalider</source>
            <translation>Invalidate</translation>
        </message>
        <message>
            <source>CODE</source>
            <translation>CODE</translation>
        </message>
        <message>
            <source>CODE ACTUEL</source>
            <translation>CURRENT CODE</translation>
        </message>
        <message>
            <source>NOUVEAU CODE</source>
            <translation>NEW CODE</translation>
        </message>
        <message>
            <source>VERIFICATION</source>
            <translation>CONFIRMATION</translation>
        </message>
        <message>
            <source>Code secret : ASCII par défaut, # pour hexa</source>
            <translation>Secret code: ASCII by default, # for hexadecimal</translation>
        </message>
        <message>
            <source>non implémenté</source>
            <translation>not implemented</translation>
        </message>
        <message>
            <source>Saisie masquée</source>
            <translation>Masked entry</translation>
        </message>
        <message>
            <source>Attention, les opérations réalisées ici peuvent  modifier certaines données des DF et MF mais elles ne seront</source>
            <translation>Warning: the operations done here may change some data of the DF and MF, but they will not be</translation>
        </message>
        <message>
            <source>pas visible dans la fenêtre de l'explorateur tant qu'une nouvelle lecture de la carte n'aura pas été faite.</source>
            <translation>visible in the explorer window until the card has been read again.</translation>
        </message>
        <message>
            <source>Quitter</source>
            <translation>Quit</translation>
        </message>
        <message>
            <source>Dernier essai : un code faux bloque %1. Continuer ?</source>
            <translation>Last try: a wrong code blocks %1. Go on?</translation>
        </message>
    </context>
</TS>
